#pragma once

// Every id of the program's windows, menus and commands, by name: one namespace per dialog
// template (its template id is `Dialog`), the menus in ids::menu, and every command the main
// window's command entry takes in ids::cmd. The templates in res/templates carry the same
// numbers; tests/platform/templates_test.cpp checks that they agree.
//
// Plain C++ without includes, so that every layer, the engine too, may use it.

namespace varnoli::ids {

// Results of every template dialog: Enter without a default button, Escape and closing.
inline constexpr int DID_OK = 1;
inline constexpr int DID_CANCEL = 2;

// Menu bar 3000 and the popup menu 1065; the submenus, whose ids carry no command.
namespace menu {
inline constexpr int Bar = 3000;
inline constexpr int Popup = 1065;
inline constexpr int File = 2004;    // "Datei"
inline constexpr int Options = 2007; // "Optionen"
inline constexpr int Tariffs = 2013; // "Gesprächsart" (popup: "Tarife")
inline constexpr int Addresses = 2034;
inline constexpr int Help = 2030;
} // namespace menu

// The main window "Varnoli" (dialog 3000).
namespace main {
inline constexpr int Dialog = 3000;
inline constexpr int ClockLabel = 10; // "Uhrzeit:"
inline constexpr int Start = 3001;
inline constexpr int Stop = 3002;
inline constexpr int Clock = 3003;
inline constexpr int Duration = 3004;
inline constexpr int Costs = 3005;
inline constexpr int Date = 3006;
inline constexpr int Units = 3007;
inline constexpr int City = 3008;
inline constexpr int Region50 = 3009;
inline constexpr int Region200 = 3010;
inline constexpr int Fern = 3011;
inline constexpr int Seconds = 3012;
inline constexpr int Holiday = 3013;
inline constexpr int Abroad = 3020;
inline constexpr int Compact = 3025; // "-"
inline constexpr int Info = 3026;
inline constexpr int Own = 3027; // "Andere"
} // namespace main

// The commands of the main window: its menu items and the buttons that act through it.
namespace cmd {
inline constexpr int Quit = 2001;
inline constexpr int Info = 2002;
inline constexpr int ViewLog = 2003;
inline constexpr int Country = 2005;
inline constexpr int DeleteLog = 2006;
inline constexpr int LogSwitch = 2008;
inline constexpr int DisplayOptions = 2010;
inline constexpr int Tone = 2011;
inline constexpr int EditTariffs = 2012;
inline constexpr int FirstTariff = 2014; // 2014 + i for own tariff i
inline constexpr int LastTariffMark = 2028;
inline constexpr int HelpIndex = 2031;
inline constexpr int ExtendedHelp = 2032;
inline constexpr int HelpForHelp = 2033;
inline constexpr int EditAddresses = 2045;
inline constexpr int FirstAddress = 2046; // 2046 + i for address i
inline constexpr int LastAddressMark = 2076;
inline constexpr int ChooseLog = 2077;
inline constexpr int Statistics = 2080;     // "Auswertung…"
inline constexpr int CostCalculator = 2081; // "Kosten berechnen…"
inline constexpr int CostLimits = 2082;     // "Kostengrenzen…"
inline constexpr int LineMeter = 2083;      // "Automatisch messen…"
inline constexpr int CompactWindow = 2084;  // "Kleines Fenster", the "-" button by keyboard
inline constexpr int Start = main::Start;
inline constexpr int Stop = main::Stop;
inline constexpr int Compact = main::Compact;
} // namespace cmd

// Display options "minimieren" (dialog 1000).
namespace options {
inline constexpr int Dialog = 1000;
inline constexpr int LeftDuration = 1001; // 1001 to 1004: Dauer, Kosten, Einheiten, Sekunden
inline constexpr int LeftCosts = 1002;
inline constexpr int LeftUnits = 1003;
inline constexpr int LeftSeconds = 1004;
inline constexpr int RightDuration = 1005; // 1005 to 1008, in the same order
inline constexpr int RightCosts = 1006;
inline constexpr int RightUnits = 1007;
inline constexpr int RightSeconds = 1008;
inline constexpr int StopOnRestore = 1009;
inline constexpr int Ok = 1010;
inline constexpr int MinimizeDuringCall = 1011;
inline constexpr int AlwaysOnTop = 1012;
inline constexpr int Help = 1043;
inline constexpr int Cancel = 1044;
} // namespace options

// "Andere Tarife" (dialog 1020), the list of own tariffs.
namespace tariffs {
inline constexpr int Dialog = 1020;
inline constexpr int List = 1021;
inline constexpr int Change = 1022; // "Eintrag ändern"
inline constexpr int Delete = 1023; // "Eintrag löschen"
inline constexpr int Add = 1024;    // "Eintrag hinzufügen"
inline constexpr int Ok = 1025;
inline constexpr int Help = 1041;
inline constexpr int Cancel = 1042; // "Abbruch"
} // namespace tariffs

// The own-tariff editor (dialog 1030).
namespace editor {
inline constexpr int Dialog = 1030;
inline constexpr int HourList = 1031;
inline constexpr int Apply = 1032;    // "--->"
inline constexpr int TakeBack = 1033; // "<---"
inline constexpr int Accept = 1034;   // "Übernehmen"
inline constexpr int From = 1035;     // "Von"
inline constexpr int To = 1036;       // "bis"
inline constexpr int Length = 1037;   // "Länge der Einheit:"
inline constexpr int Cancel = 1038;   // "Abbrechen"
inline constexpr int Name = 1039;
inline constexpr int Price = 1040; // "Kosten einer Einheit:"
inline constexpr int Help = 1047;
} // namespace editor

// The address book "Adressen" (dialog 1048).
namespace addresses {
inline constexpr int Dialog = 1048;
inline constexpr int Ok = 1049;
inline constexpr int Cancel = 1050;
inline constexpr int Help = 1051;
inline constexpr int Store = 1052; // "->"
inline constexpr int Load = 1053;  // "<-"
inline constexpr int List = 1054;
inline constexpr int Name = 1055;
inline constexpr int Number = 1056;
inline constexpr int Zone = 1057;
inline constexpr int Delete = 1058;
inline constexpr int New = 1059;
} // namespace addresses

// The information dialog (3014).
namespace info {
inline constexpr int Dialog = 3014;
inline constexpr int Ok = 3015;
} // namespace info

// "Gespräche ins Ausland" (dialog 3016).
namespace country {
inline constexpr int Dialog = 3016;
inline constexpr int List = 3017;
inline constexpr int Ok = 3018;
inline constexpr int Cancel = 3019;
inline constexpr int Help = 1045;
} // namespace country

// "Ton" (dialog 3021).
namespace tone {
inline constexpr int Dialog = 3021;
inline constexpr int Seconds = 3022;
inline constexpr int Ok = 3023;
inline constexpr int NoTone = 3024; // "Kein Ton"
inline constexpr int Help = 1046;
} // namespace tone

// The compact window (3100).
namespace compact {
inline constexpr int Dialog = 3100;
inline constexpr int LeftValue = 3101;
inline constexpr int RightValue = 3102;
inline constexpr int Restore = 3103; // "+"
inline constexpr int LeftLabel = 3104;
inline constexpr int RightLabel = 3105;
} // namespace compact

} // namespace varnoli::ids
