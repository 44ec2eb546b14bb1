// Anchor for the compiled-in resources of res/.
namespace varnoli {
int resourceAnchor() {
    return 0;
}
} // namespace varnoli
