"""The window in the user's language, and what a screen reader reaches in it.
Under German and French the menu bar (read from the menu model the window
exports on the bus) and the native controls (read through the accessibility
bus, as a screen reader reads them) speak that language, GTK's own shortcut
labels agree with them, and English stays as it was. Every native control
has a name and a role there."""

import faulthandler
import os
import pathlib
import signal
import subprocess
import time
import unittest

from support import accessibility, app_bus
from support.harness import SandboxTestCase, artifacts_dir
from support.processes import descendants, web_processes
from support.standin import ProbeAnswer
from support.tray_watcher import TrayWatcher, menu_items
from support.waiting import holds_for, wait_until
from support.x11 import find_window, press, type_text
from test_files_and_devices import COVER, click_middle
from test_menu import MENU_BAR

faulthandler.enable()
APP_ID = os.environ.get("TAMBLIN_APP_ID", "app.tamblin.desktop")
LOCALES = {"en": "en_US.UTF-8", "de": "de_DE.UTF-8", "fr": "fr_FR.UTF-8"}

# The bar's menus and items as the window shows them, English as before.
MENUS = {
    "en": [(menu, [label for label, _ in items]) for menu, items in MENU_BAR],
    "de": [
        ("Tamblin", ["Info zu Tamblin", "Einstellungen …", "Tamblin beenden"]),
        ("Datei", ["Neuer Chat", "Drucken …", "Fenster schließen"]),
        ("Bearbeiten", ["Rückgängig", "Wiederholen", "Ausschneiden", "Kopieren", "Einfügen", "Alles auswählen",
                        "Suchen …", "Weitersuchen", "Rückwärts suchen", "Rechtschreibung prüfen"]),
        ("Ansicht", ["Unterhaltungen durchsuchen", "Seitenleiste ein-/ausblenden", "Tamblin neu laden",
                     "Originalgröße", "Vergrößern", "Verkleinern", "Vollbild"]),
        ("Fenster", ["Minimieren", "Fenster schließen", "Schnell fragen (Strg+Alt+Leertaste)",
                     "Tamblin weiterlaufen lassen, wenn sein Fenster geschlossen ist "
                     "(braucht einen Infobereich, und diese Arbeitsumgebung zeigt keinen)",
                     "Tamblin bei der Anmeldung starten"]),
        ("Hilfe", ["Tamblin-Hilfe", "Datenschutz", "Dienststatus"]),
    ],
    "fr": [
        ("Tamblin", ["À propos de Tamblin", "Paramètres…", "Quitter Tamblin"]),
        ("Fichier", ["Nouvelle discussion", "Imprimer…", "Fermer la fenêtre"]),
        ("Édition", ["Annuler", "Rétablir", "Couper", "Copier", "Coller", "Tout sélectionner",
                     "Rechercher…", "Rechercher le suivant", "Rechercher le précédent", "Vérifier l'orthographe"]),
        ("Affichage", ["Rechercher dans les discussions", "Afficher ou masquer le panneau latéral",
                       "Recharger Tamblin", "Taille réelle", "Zoom avant", "Zoom arrière", "Plein écran"]),
        ("Fenêtre", ["Réduire", "Fermer la fenêtre", "Question rapide (Ctrl+Alt+Espace)",
                     "Laisser Tamblin ouvert quand sa fenêtre est fermée "
                     "(nécessite une zone de notification, et ce bureau n'en affiche pas)",
                     "Lancer Tamblin à l'ouverture de session"]),
        ("Aide", ["Aide de Tamblin", "Confidentialité", "État du service"]),
    ],
}

# The find bar after a search that finds nothing: (role, name) of each
# control, and the count's text.
FIND_BAR = {
    "en": ([("entry", "Find in page"), ("push button", "Find Previous"), ("push button", "Find Next"),
            ("push button", "Close Find Bar")], "No matches"),
    "de": ([("entry", "In der Seite suchen"), ("push button", "Rückwärts suchen"), ("push button", "Weitersuchen"),
            ("push button", "Suchleiste schließen")], "Keine Treffer"),
    "fr": ([("entry", "Rechercher dans la page"), ("push button", "Rechercher le précédent"),
            ("push button", "Rechercher le suivant"), ("push button", "Fermer la barre de recherche")],
           "Aucun résultat"),
}

# The tray's menu as a tray host gets it (None: a separator).
TRAY = {
    "en": ["Show Tamblin", "New chat", None, "Keep Tamblin running when its window is closed", None,
           "Quit Tamblin"],
    "de": ["Tamblin anzeigen", "Neuer Chat", None, "Tamblin weiterlaufen lassen, wenn sein Fenster geschlossen ist",
           None, "Tamblin beenden"],
    "fr": ["Afficher Tamblin", "Nouvelle discussion", None, "Laisser Tamblin ouvert quand sa fenêtre est fermée",
           None, "Quitter Tamblin"],
}

# The notice after the page's process ended once, and the recovery state
# after it ended again soon after: (role, name) of each part.
RECOVERY = {
    "en": {"notice": [("status bar", "Tamblin reloaded the page after it stopped unexpectedly."),
                      ("push button", "Close")],
           "state": [("alert", "Tamblin can't show this page"), ("push button", "Reload")],
           "detail": "The page stopped unexpectedly, again, soon after it was reloaded."},
    "de": {"notice": [("status bar", "Tamblin hat die Seite neu geladen, nachdem sie unerwartet angehalten hatte."),
                      ("push button", "Schließen")],
           "state": [("alert", "Tamblin kann diese Seite nicht anzeigen"), ("push button", "Neu laden")],
           "detail": "Die Seite hat kurz nach dem Neuladen erneut unerwartet angehalten."},
}

# The permission prompt for notifications: its title, its question, and its
# buttons (said without their mnemonic marks).
PROMPT = {
    "en": ("Permission Request", "{host} wants to show notifications.", "Allow", "Don't Allow"),
    "de": ("Berechtigungsanfrage", "{host} möchte Benachrichtigungen anzeigen.", "Erlauben", "Nicht erlauben"),
    "fr": ("Demande d'autorisation", "{host} souhaite afficher des notifications.", "Autoriser",
           "Ne pas autoriser"),
}


class LanguagesTest(SandboxTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # One bus for the class: the reading side stays connected to it.
        bus = accessibility.start_bus(artifacts_dir() / "test_languages.a11y-bus.log")
        cls.addClassCleanup(bus.stop)

    def setUp(self):
        self.standin = self.start_standin(ProbeAnswer())

    def open_chat(self, language):
        """The shell under the language's locale, on the chat page, with its
        accessible application."""
        locale = LOCALES[language]
        # One instance per session: the language's shell must not hand over
        # to the previous one.
        if getattr(self, "shell", None):
            self.shell.stop()
        started = time.time()
        self.shell = shell = self.start_shell(env=accessibility.shell_environment(LANG=locale, LC_ALL=locale, LANGUAGE=""))
        chat = self.wait_for_chat(shell, started)
        window = find_window(pid=shell.pid, name="^Tamblin$", timeout=10)
        self.assertIsNotNone(window, shell.log())
        app = accessibility.application(shell.pid)
        self.assertIsNotNone(app, "the window is not on the accessibility bus\n" + shell.log())
        return shell, chat, window, app

    def wait_for_chat(self, shell, after):
        chat = self.standin.wait_for_chat_load(after, 40)
        self.assertIsNotNone(chat, "the chat page did not load\n" + shell.log())
        return chat

    def shown(self, app, expected):
        """Waits until every (role, name) expected is shown; returns them all."""
        def present():
            seen = {(role, name) for role, name, _ in accessibility.nodes(app)}
            return all(item in seen for item in expected)
        wait_until(present, 10)
        seen = [(role, name) for role, name, _ in accessibility.nodes(app)]
        self.assertEqual([item for item in expected if item in seen], expected, seen)
        return seen

    def end_page_process(self, shell):
        def single():
            pids = web_processes(shell.pid)
            return pids[0] if len(pids) == 1 and holds_for(lambda: web_processes(shell.pid) == pids, 2) else None
        pid = wait_until(single, 30, interval=0.2)
        self.assertIsNotNone(pid, "no single web process\n" + shell.log())
        os.kill(pid, signal.SIGKILL)
        self.assertTrue(wait_until(lambda: pid not in web_processes(shell.pid), 10))

    def test_menu_bar_reads_in_the_desktops_language(self):
        for language, menus in MENUS.items():
            with self.subTest(language=language):
                shell, chat, _, _ = self.open_chat(language)
                bar = app_bus.menu_bar(APP_ID)
                self.assertEqual([(menu, [item["label"] for item in items]) for menu, items in bar], menus)
                # The pages get the same language (the launcher picks its texts by it).
                page_language = self.standin.run_script(chat["doc"], "return navigator.language;")
                self.assertEqual(page_language.lower().split("-")[0], language)
                shell.stop()

    def test_find_bar_reads_in_the_desktops_language_and_names_its_controls(self):
        for language, (controls, count) in FIND_BAR.items():
            with self.subTest(language=language):
                shell, _, window, app = self.open_chat(language)
                app_bus.activate(APP_ID, "stock-find")
                self.shown(app, controls[:1])
                # A key sent while the entry is still taking the focus can go astray.
                for _ in range(3):
                    type_text(window, "zzqx")
                    if wait_until(lambda: any(accessibility.text_of(node) == "zzqx"
                                              for node in accessibility.named(app, *controls[0])), 5):
                        break
                    press(window, "ctrl+a", "BackSpace")
                self.shown(app, controls + [("label", count)])
                entry = accessibility.named(app, *controls[0])[0]
                self.assertEqual(accessibility.text_of(entry), "zzqx")
                # The entry is described by the count beside it.
                self.assertEqual(accessibility.described_by(entry), [count])
                # Its close button, pressed as a screen reader presses it, closes
                # the bar, and the page has the keyboard again.
                accessibility.press(accessibility.named(app, *controls[3])[0])
                self.assertTrue(wait_until(lambda: not entry.get_state_set().contains(
                    accessibility.Atspi.StateType.FOCUSED), 10))
                shell.stop()

    def test_tray_menu_reads_in_the_desktops_language(self):
        watcher = TrayWatcher()
        self.addCleanup(watcher.stop)
        for language, labels in TRAY.items():
            with self.subTest(language=language):
                known = len(watcher.items())
                shell, _, _, _ = self.open_chat(language)
                self.assertTrue(wait_until(lambda: len(watcher.items()) > known, 15), shell.log())
                items = [props for _, props in menu_items(watcher.items()[-1])]
                self.assertEqual([props.get("label") for props in items], labels)
                # What a screen reader says in the host's menu.
                self.assertEqual([props.get("accessible-desc") for props in items], labels)

    def test_recovery_notice_and_state_are_named_in_the_desktops_language(self):
        for language, parts in RECOVERY.items():
            with self.subTest(language=language):
                shell, _, _, app = self.open_chat(language)
                ended = time.time()
                self.end_page_process(shell)
                self.wait_for_chat(shell, ended)
                self.shown(app, parts["notice"])
                self.end_page_process(shell)
                self.shown(app, parts["state"])
                # Described by the detail: why.
                state = accessibility.named(app, *parts["state"][0])[0]
                self.assertEqual(accessibility.described_by(state), [parts["detail"]])
                shell.stop()

    def test_permission_prompt_is_named_and_answered_through_the_accessibility_bus(self):
        for language, (title, question, allow, deny) in PROMPT.items():
            question = question.format(host=self.domain)
            # The last language's answer is kept: each asks anew.
            stored = pathlib.Path(os.environ["XDG_DATA_HOME"]) / APP_ID / "permissions.json"
            stored.unlink(missing_ok=True)
            with self.subTest(language=language):
                shell, chat, window, app = self.open_chat(language)
                # Asked from a click in the page, as the page would.
                self.standin.run_script(chat["doc"], COVER.replace("ACTION", """
                    Notification.requestPermission().then(function (answer) {
                      window.standinReport("answer", answer); });"""))
                click_middle(self.standin, window)
                self.shown(app, [("dialog", title), ("label", question), ("push button", deny), ("push button", allow)])
                self.assertEqual(accessibility.named(app, "dialog", title)[0].get_description(), question)
                refuse = accessibility.named(app, "push button", deny)[0]
                # The prompt takes no answer in its first moment; a screen
                # reader user presses once the button is enabled.
                self.assertTrue(wait_until(lambda: accessibility.sensitive(refuse), 5))
                accessibility.press(refuse)
                answer = self.standin.wait_for_report(lambda r: r.get("label") == "answer"
                                                      and r.get("doc") == chat["doc"], 10)
                self.assertEqual(answer and answer["extra"], "denied")
                shell.stop()

    def test_what_a_screen_reader_reaches_in_the_page(self):
        shell, chat, _, app = self.open_chat("en")
        self.standin.run_script(chat["doc"], """
            var button = document.createElement("button");
            button.textContent = "Reach me";
            document.body.appendChild(button);
            return true;""")
        views = accessibility.named(app, "filler", "WebKitWebView")
        self.assertEqual(len(views), 1, accessibility.nodes(app))
        # The engine publishes the page's tree on the bus either way...
        below = {pid for pid, _ in descendants(shell.pid)}
        self.assertTrue(wait_until(lambda: "Reach me" in accessibility.published_page_names(below), 10))
        # ...and the window leads a screen reader to it only from GTK 4.14 on.
        reached = lambda: "Reach me" in [name for _, name, _ in accessibility.nodes(views[0])]
        if gtk_version() < (4, 14):
            self.assertEqual(views[0].get_child_count(), 0)
            self.assertFalse(reached())
        else:
            self.assertTrue(wait_until(reached, 10))


def gtk_version():
    out = subprocess.run(["pkg-config", "--modversion", "gtk4"], capture_output=True, text=True).stdout
    return tuple(int(part) for part in out.strip().split(".")[:2])


if __name__ == "__main__":
    unittest.main()
