#pragma once

// What the core library (engine, store and platform) shows to the program, its plugins and
// varnoli-tarif; everything else in it is hidden. Only what one of them uses is marked.
#define VARNOLI_CORE_EXPORT __attribute__((visibility("default")))
