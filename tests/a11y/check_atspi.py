#!/usr/bin/python3
"""What a screen reader sees of Varnoli, read over AT-SPI.

Starts the program (given as the first argument) with its files in a temporary folder, waits
for it on the accessibility bus, then reads the main window, the compact window, every dialog
the help window, every page of the two insight windows and the cost alarm's notice. Each of them must name every
control the user works with and give the controls the roles listed below; a label that shows a
result must say it (its name carries the figure), and no Alt letter may belong to two controls
in view in one window. Dialogs are opened through their menu items' and buttons' actions, as a
screen reader user would open them.

Needs a session bus (dbus-run-session), an X server in DISPLAY and pyatspi. Exit code 0: all
as it should be; 1: a finding; 2: the set-up failed (the program never showed up, say).
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

import pyatspi  # noqa: E402

SETUP_FAILED = 2
WAIT = 30.0  # seconds for anything to appear or go

# Roles a user works with: each needs a name.
NAMED_ROLES = {
    "push button", "toggle button", "radio button", "check box", "text", "password text",
    "entry", "combo box", "list", "list box", "table", "tree", "tree table", "page tab",
    "page tab list", "spin button", "slider", "menu item", "check menu item",
    "radio menu item", "menu", "dialog", "frame", "window", "chart",
}

MAIN_ROLES = {
    "Dauer": "text", "Einheiten": "text", "Kosten in DM": "text",
    "Sekunden bis zur nächsten Einheit": "text", "Info": "text",
    "City": "radio button", "Region <50km": "radio button", "Region <200km": "radio button",
    "Fern": "radio button", "Ausland": "radio button", "Andere": "radio button",
    "Feiertag": "check box", "Starten": "push button", "Stoppen": "push button",
    "Zum kleinen Fenster": "push button", "Datei": "menu item", "Optionen": "menu item",
    "Hilfe": "menu item",
}


COST_LIMITS_ROLES = {
    "Gespräch: warnen ab DM": "text", "Gespräch: warnen ab Minuten": "text",
    "Abrechnungszeitraum: Budget in DM": "text",
    "Abrechnungszeitraum beginnt am Tag des Monats": "text",
    "Vorwarnen bei Prozent des Budgets": "text",
    "OK": "push button", "Abbruch": "push button", "Hilfe": "push button",
}

LINE_METER_ROLES = {
    "Aus": "radio button", "Anrufmonitor des Routers": "radio button",
    "Modem (ModemManager)": "radio button", "Rechner:": "text", "Port:": "text",
    "Eigene Nummern oder Nebenstellen (leer = alle):": "text", "Eigene Vorwahl:": "text",
    "Unbekannte Nummern als": "combo box",
    "OK": "push button", "Abbruch": "push button", "Hilfe": "push button",
}

# Every page of the insight windows; the charts' text alternative is the table of the same
# name, which "Als Tabelle" shows in the chart's place.
STATISTICS_ROLES = {
    "Zeitraum": "combo box", "Suche": "text", "Suche leeren": "push button",
    "Einträge": "page tab", "Übersicht": "page tab", "Diagramme": "page tab",
    "Je Monat": "table", "Je Zone und Land": "table", "Je Tageszeit": "table",
    "Je Wochentag": "table", "Als Tabelle": "check box",
    "Diagramm Kosten je Monat": "chart", "Kosten je Monat": "table",
    "Diagramm Gespräche je Tageszeit": "chart", "Gespräche je Tageszeit": "table",
    "Aktualisieren": "push button", "Exportieren…": "push button", "Hilfe": "push button",
    "Schließen": "push button",
}

CALCULATOR_ROLES = {
    "Gesprächsart": "combo box", "Land": "combo box", "Eigener Tarif": "combo box",
    "Beginn": "spin button", "Dauer, Stunden": "spin button", "Dauer, Minuten": "spin button",
    "Dauer, Sekunden": "spin button", "Feiertag": "check box",
    "Berechnung": "page tab", "Günstigste Zeit": "page tab",
    "Verlauf der Einheiten": "table", "Logzeile": "label",
    "Kosten je Beginn, Tage und Stunden": "table", "Diagramm Kosten nach Beginn": "chart",
    "Hilfe": "push button", "Schließen": "push button",
}


# A short log over three months, so the insight windows' tables have rows and their charts
# bars.
LOG_LINES = [
    "Datum           Startzeit       Dauer       Einheiten    Kosten     "
    "Tarifzone und weitere Informationen",
    "=" * 80,
    "21.12.1996     09:05:03     00:12:34         007         0.84       City     Anruf",
    "01.01.1997     00:00:01     00:01:00         001         0.12       Fern  Neujahr     Oma",
    "03.02.1997     20:00:00     00:06:40         012         1.44       Euro 2  Frankreich     ",
    "_" * 80,
    "SUMME                                         0020      0002.40",
]


class Finding(Exception):
    pass


class SetupFailed(Exception):
    pass


def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def fresh(acc):
    try:
        acc.clear_cache()
    except Exception:  # an object that went away meanwhile
        pass
    return acc


def safe(call, default=None):
    """One AT-SPI call; a window closing meanwhile gives `default`, not a crash."""
    for attempt in range(3):
        try:
            return call()
        except GLib.GError:
            if attempt == 2:
                return default
            time.sleep(0.1)
    return default


def children(acc):
    fresh(acc)
    count = safe(lambda: acc.childCount, 0) or 0
    out = []
    for i in range(count):
        child = safe(lambda: acc.getChildAtIndex(i))
        if child is not None:
            out.append(child)
    return out


def role(acc):
    return safe(lambda: acc.getRoleName(), "") or ""


def name(acc):
    return safe(lambda: acc.name, "") or ""


def label_of(acc):
    """The text of the labels the control is labelled by (a label's buddy), without its colon."""
    relations = safe(lambda: acc.getRelationSet(), []) or []
    texts = []
    for relation in relations:
        if relation.getRelationType() != pyatspi.RELATION_LABELLED_BY:
            continue
        for i in range(relation.getNTargets()):
            target = relation.getTarget(i)
            if target is not None:
                texts.append(name(target).strip().rstrip(":"))
    return " ".join(t for t in texts if t)


def spoken_name(acc):
    """What a reader says for the control: a combo box's name is its current item, so it is
    known by its label; any other control by its name, else by its label."""
    if role(acc) == "combo box":
        return label_of(acc)
    return name(acc) or label_of(acc)


def walk(acc, depth=0):
    yield acc, depth
    if depth > 40:
        return
    for child in children(acc):
        yield from walk(child, depth + 1)


def wait_for(what, find, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        pump()
        found = find()
        if found:
            return found
        time.sleep(0.2)
    raise Finding("did not appear within %d s: %s" % (timeout, what))


def find_app(pid):
    desktop = fresh(pyatspi.Registry.getDesktop(0))
    for app in children(desktop):
        if safe(lambda: app.get_process_id(), -1) == pid:
            return app
    return None


def windows(app):
    return [w for w in children(app) if role(w) in ("frame", "dialog", "window", "alert")]


def showing(acc):
    states = safe(lambda: acc.getState())
    return states is not None and states.contains(pyatspi.STATE_SHOWING)


def rows(table):
    if table is None:
        return 0
    return safe(lambda: table.queryTable().nRows, 0) or 0


def current_page(tab):
    """The page tab list is named after the page shown."""
    tabs = safe(lambda: tab.parent)
    return name(fresh(tabs)) if tabs is not None else ""


def window_named(app, title, marker=None, exclude=()):
    """A shown window with that title; with `marker`, one holding a control of that name."""
    for w in windows(app):
        if name(w).strip() != title.strip() or not showing(w) or any(w == e for e in exclude):
            continue
        if marker is None or control(w, marker) is not None:
            return w
    return None


def control(window, wanted, wanted_role=None):
    for acc, _ in walk(window):
        if name(acc) == wanted and (wanted_role is None or role(acc) == wanted_role):
            return acc
    return None


def press(acc, what):
    """The control's first action, from a helper process: a modal dialog keeps the call open
    until it closes, so the call must not hold up this one."""
    path = []
    node = acc
    while node is not None and role(node) != "application":
        parent = safe(lambda: node.parent)
        if parent is None:
            break
        path.append(safe(lambda: node.getIndexInParent(), -1))
        node = parent
    path.reverse()
    pid = safe(lambda: acc.get_process_id(), -1)
    return subprocess.Popen([sys.executable, __file__, "--press", str(pid)] +
                            [str(i) for i in path],
                            stdout=subprocess.DEVNULL, stderr=None)


def press_by_path(pid, path):
    app = wait_for("program", lambda: find_app(pid), 10)
    node = app
    for index in path:
        node = fresh(node).getChildAtIndex(index)
    action = node.queryAction()
    action.doAction(0)


# Labels that show a result: a reader must hear the figure with the name.
RESULT_LABELS = ("Einheiten", "Kosten in DM", "Logzeile", "Stand")


def shown_text(acc):
    """The text an object shows, where it offers one over AT-SPI."""
    try:
        text = safe(lambda: acc.queryText())
    except NotImplementedError:  # no text interface
        return ""
    if text is None:
        return ""
    return safe(lambda: text.getText(0, -1), "") or ""


def numbers(text):
    return set(re.findall(r"\d+(?:[.,]\d+)?", text))


def mnemonic(acc):
    """The Alt letter of a control, from the key binding of its first action."""
    try:
        action = safe(lambda: acc.queryAction())
    except NotImplementedError:  # no actions
        return None
    if action is None or not safe(lambda: action.nActions, 0):
        return None
    binding = safe(lambda: action.getKeyBinding(0), "") or ""
    # Qt gives "Alt+C" or "<Alt>c", with more bindings after a ";".
    match = re.match(r"(?:<Alt>|Alt\+)(\w)$", binding.split(";")[0].strip(), re.IGNORECASE)
    return match.group(1).lower() if match else None


def check_window(window, label, expected_roles, problems):
    seen = {}
    letters = {}
    for acc, _ in walk(window):
        r, n = role(acc), spoken_name(acc)
        parent = safe(lambda: acc.parent)
        # The page tab list is named after its current page and answers that page's letter.
        if showing(acc) and r != "page tab list":
            letter = mnemonic(acc)
            if letter:
                letters.setdefault(letter, []).append(n or r)
        if r == "label":
            # A short text is a result; the help's page, also a label to Qt, is not.
            text = shown_text(acc)
            missing = numbers(text) - numbers(n) if len(text) < 300 and "\n" not in text \
                else set()
            if missing:
                problems.append("%s: label '%s' shows %s, which a reader does not hear" %
                                (label, n, ", ".join(sorted(missing))))
            if n in RESULT_LABELS:
                problems.append("%s: label '%s' is named without the result it shows" %
                                (label, n))
        # A combo box's drop-down list is read as part of the combo box.
        if r == "list" and parent is not None and role(parent) == "combo box":
            continue
        if r in NAMED_ROLES and not n.strip():
            problems.append("%s: unnamed %s (in %s '%s')" %
                            (label, r, role(parent) if parent else "?",
                             name(parent) if parent else ""))
        if n:
            seen.setdefault(n, set()).add(r)
            # A result label is known by its name before the figure.
            caption = n.split(": ", 1)[0]
            if r == "label" and caption in RESULT_LABELS:
                seen.setdefault(caption, set()).add(r)
        # A chart is read by its description, what its bars or points show.
        if n.startswith("Diagramm ") and not safe(lambda: acc.description, "").strip():
            problems.append("%s: chart '%s' has no description" % (label, n))
    for letter, owners in sorted(letters.items()):
        if len(owners) > 1:
            problems.append("%s: Alt+%s belongs to %s" % (label, letter.upper(),
                                                          ", ".join(owners)))
    for wanted, wanted_role in expected_roles.items():
        roles = seen.get(wanted)
        if not roles:
            problems.append("%s: no control named '%s'" % (label, wanted))
        elif wanted_role not in roles:
            problems.append("%s: '%s' is %s, not %s" %
                            (label, wanted, "/".join(sorted(roles)), wanted_role))
    print("checked %s: %d named objects" % (label, len(seen)))


def menu_item(main, *names):
    node = main
    for n in names:
        found = None
        for acc, _ in walk(node):
            if name(acc) == n and role(acc) in ("menu", "menu item", "check menu item"):
                found = acc
                break
        if found is None:
            raise Finding("no menu item '%s'" % "/".join(names))
        node = found
    return node


def notifications_on_bus():
    """Whether the session bus has (or can start) a notification service, which would show
    the cost alarm in place of the program's own notice."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    names = []
    for method in ("ListNames", "ListActivatableNames"):
        reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", method, None, None,
                              Gio.DBusCallFlags.NONE, -1, None)
        names += reply.unpack()[0]
    return "org.freedesktop.Notifications" in names


def check_alarm_notice(program, problems):
    """A call over a cost limit: without a notification service the program's own notice
    shows, and a reader must hear it as an alert with its text."""
    if notifications_on_bus():
        print("alarm notice: not checked, the session bus has a notification service")
        return
    tmp = tempfile.mkdtemp(prefix="varnoli-a11y-")
    env = program_env(tmp)
    with open(os.path.join(tmp, "varnoli.ini"), "w", encoding="latin-1") as ini:
        ini.write("[Varnoli]\ngkosten=1\n")  # a limit of 0.01 DM: the first unit passes it
    proc = subprocess.Popen([program, "-starten", "ort"], env=env, cwd=tmp)
    try:
        app = wait_for("the program on the accessibility bus", lambda: find_app(proc.pid))
        alerts = wait_for("the cost alarm's notice",
                          lambda: [w for w in windows(app) if role(w) == "alert" and showing(w)])
        for alert in alerts:
            text = safe(lambda: alert.description, "") or ""
            if "Grenze 0.01 DM" not in text:
                problems.append("alarm notice '%s': a reader does not hear '%s'" %
                                (name(alert), text))
        print("checked alarm notice: %d alert(s)" % len(alerts))
    except Finding as e:
        problems.append("alarm notice: %s" % e)
    finally:
        proc.kill()
        proc.wait()
        shutil.rmtree(tmp, ignore_errors=True)


def program_env(tmp):
    env = dict(os.environ)
    for key in ("WAYLAND_DISPLAY", "QT_SCALE_FACTOR"):
        env.pop(key, None)
    runtime = os.path.join(tmp, "run")
    os.mkdir(runtime, 0o700)
    env.update({
        "VARNOLI_PROGRAM_DIR": tmp, "HOME": tmp, "XDG_RUNTIME_DIR": runtime,
        "VARNOLI_RUNTIME_DIR": runtime, "VARNOLI_TEMP_DIR": runtime,
        "QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "QT_ACCESSIBILITY": "1", "LANG": "C.UTF-8",
    })
    return env


def run_checks(program):
    problems = []
    tmp = tempfile.mkdtemp(prefix="varnoli-a11y-")
    helpers = []
    env = program_env(tmp)
    log = os.open(os.path.join(tmp, "varnoli.log"), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    os.write(log, ("\r\n".join(LOG_LINES) + "\r\n").encode("latin-1"))
    os.close(log)
    proc = subprocess.Popen([program], env=env, cwd=tmp)
    try:
        try:
            app = wait_for("the program on the accessibility bus", lambda: find_app(proc.pid))
            main = wait_for("the main window",
                            lambda: window_named(app, "Varnoli", "Starten"))
        except Finding as e:
            raise SetupFailed(str(e))
        check_window(main, "main window", MAIN_ROLES, problems)

        def dialog(label, title, marker, opener, closer, expected, inner=None):
            helper = press(opener, label)
            helpers.append(helper)
            window = wait_for(label, lambda: window_named(app, title, marker, (main,)))
            check_window(window, label, expected, problems)
            if inner is not None:
                inner(window)
            closing = control(window, closer, "push button")
            if closing is None:
                problems.append("%s: no button '%s'" % (label, closer))
                return
            helpers.append(press(closing, closer))
            wait_for("%s closed" % label,
                     lambda: window_named(app, title, marker, (main,)) is None)

        radios = {n: "radio button" for n in ("Dauer", "Kosten", "Einheiten", "Sekunden")}
        dialog("dialog 1000 (minimieren)", "minimieren", "Immer im Vordergrund",
               menu_item(main, "Optionen", "Minimieren"), "Abbruch",
               dict(radios, **{"Minimieren während Gespräch": "check box",
                               "Gespräch stoppen beim Maximieren": "check box",
                               "Immer im Vordergrund": "check box", "OK": "push button",
                               "Abbruch": "push button", "Hilfe": "push button"}))
        dialog("dialog 3016 (country)", "Gespräche ins Ausland", "Land",
               menu_item(main, "Optionen", "Land auswählen"), "Abbruch",
               {"Land": "list", "OK": "push button", "Abbruch": "push button",
                "Hilfe": "push button"})

        def tariff_editor(list_dialog):
            dialog("dialog 1030 (tariff editor)", "Eintrag hinzufügen",
                   "Länge der Einheit in Sekunden",
                   control(list_dialog, "Eintrag hinzufügen", "push button"), "Abbrechen",
                   {"Name": "text", "Von": "text", "bis": "text",
                    "Länge der Einheit in Sekunden": "text",
                    "Kosten einer Einheit in DM": "text",
                    "Stunden in die Liste übernehmen": "push button",
                    "Stunde in die Felder zurückholen": "push button",
                    "Zeit, Kosten, Länge": "list", "Übernehmen": "push button"})

        dialog("dialog 1020 (own tariffs)", "Andere Tarife", "Vorhandene Tarife",
               menu_item(main, "Optionen", "Gesprächsart", "Bearbeiten"), "Abbruch",
               {"Vorhandene Tarife": "list", "Eintrag ändern": "push button",
                "Eintrag löschen": "push button", "Eintrag hinzufügen": "push button",
                "Ok": "push button"}, tariff_editor)
        dialog("dialog 1048 (addresses)", "Adressen", "TNr.",
               menu_item(main, "Optionen", "Adressen", "Bearbeiten"), "Abbruch",
               {"Name": "text", "TNr.": "text", "Tarifzone": "combo box",
                "Adressen": "list", "Löschen": "push button", "Neu": "push button",
                "Eintrag in die Felder laden": "push button",
                "Felder in den Eintrag übernehmen": "push button"})
        dialog("dialog 3021 (tone)", "Ton", "Kein Ton", menu_item(main, "Optionen", "Ton"),
               "Kein Ton", {"Sekunden vor Ende der Einheit": "text", "OK": "push button"})
        dialog("dialog 2082 (cost limits)", "Kostengrenzen", "Abbruch",
               menu_item(main, "Optionen", "Kostengrenzen…"), "Abbruch", COST_LIMITS_ROLES)
        dialog("dialog 2083 (line meter)", "Automatisch messen", "Abbruch",
               menu_item(main, "Optionen", "Automatisch messen…"), "Abbruch", LINE_METER_ROLES)
        dialog("dialog 3014 (info)", "Varnoli", "Ok", menu_item(main, "Hilfe", "Info"), "Ok",
               {"Ok": "push button"})

        # The help: a window of its own, named, with its text named.
        helpers.append(press(menu_item(main, "Hilfe", "Hilfeindex"), "Hilfeindex"))
        help_window = wait_for("the help window",
                               lambda: window_named(app, "Hilfe für Varnoli", "Hilfetext"))
        if role(help_window) not in ("frame", "window", "dialog"):
            problems.append("help window: role %s, not a window" % role(help_window))
        check_window(help_window, "help window",
                     {"Hilfetext": "label", "Zurück": "push button", "Schließen": "push button"},
                     problems)
        helpers.append(press(control(help_window, "Schließen", "push button"), "Schließen"))
        wait_for("the help window closed",
                 lambda: window_named(app, "Hilfe für Varnoli", "Hilfetext") is None)

        # The compact window: modeless, opened by "-", left by "+".
        helpers.append(press(control(main, "Zum kleinen Fenster", "push button"), "-"))
        strip = wait_for("the compact window",
                         lambda: window_named(app, "Varnoli", "Zurück zum Hauptfenster"))
        check_window(strip, "compact window", {"Zurück zum Hauptfenster": "push button"},
                     problems)
        helpers.append(press(control(strip, "Zurück zum Hauptfenster", "push button"), "+"))
        wait_for("the main window back", lambda: showing(main))

        # The insight windows: modeless, each page shown in turn, as its contents may be
        # made when the page is first shown.
        for label, item, expected in (("Auswertung", "Auswertung…", STATISTICS_ROLES),
                                      ("Kosten berechnen", "Kosten berechnen…",
                                       CALCULATOR_ROLES)):
            helpers.append(press(menu_item(main, "Datei", item), item))
            try:
                window = wait_for("insight window " + label,
                                  lambda: window_named(app, label, None, (main,)))
            except Finding as e:
                there = ["%s '%s'%s" % (role(w), name(w), "" if showing(w) else " (hidden)")
                         for w in children(app)]
                raise Finding("%s; the program's windows: %s" % (e, ", ".join(there)))
            if label == "Auswertung":
                # The log was read: the tables show calls, not only their headers.
                wait_for("the log's calls in Auswertung",
                         lambda: rows(control(window, "Einträge", "table")) >= 3, 15)
            tabs = [acc for acc, _ in walk(window) if role(acc) == "page tab"]
            if not tabs:
                problems.append("insight window %s: no pages" % label)
            for tab in tabs:
                page = name(tab)
                safe(lambda: tab.queryAction().doAction(0))
                wait_for("page '%s' of %s" % (page, label), lambda: current_page(tab) == page,
                         10)
                check_window(window, "insight window %s, page %s" % (label, page), expected,
                             problems)
    finally:
        for helper in helpers:
            if helper.poll() is None:
                helper.kill()
            helper.wait()
        proc.kill()
        proc.wait()
        shutil.rmtree(tmp, ignore_errors=True)
    check_alarm_notice(program, problems)
    return problems


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "--press":
        press_by_path(int(sys.argv[2]), [int(i) for i in sys.argv[3:]])
        return 0
    if len(sys.argv) != 2:
        print("usage: check_atspi.py PROGRAM", file=sys.stderr)
        return SETUP_FAILED
    try:
        problems = run_checks(os.path.abspath(sys.argv[1]))
    except SetupFailed as e:
        print("set-up failed: %s" % e, file=sys.stderr)
        return SETUP_FAILED
    except Finding as e:
        print("FAIL: %s" % e, file=sys.stderr)
        return 1
    for p in problems:
        print("FAIL: " + p, file=sys.stderr)
    if problems:
        return 1
    print("every window named and in its roles")
    return 0


if __name__ == "__main__":
    sys.exit(main())
