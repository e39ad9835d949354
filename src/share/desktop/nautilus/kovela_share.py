"""Nautilus: "Send with Kovela Sync" ("Kovela Sync ile gönder") in the context menu of files (needs
python3-nautilus), in the language kovela-share speaks."""
import os
import subprocess

from gi.repository import GObject, Nautilus


def turkish():
    """As kovela-share chooses: the first Turkish or English entry of LANGUAGE, else the first of
    LC_ALL, LC_MESSAGES and LANG that is set; Turkish only for tr."""
    def is_turkish(name):
        return name == "tr" or name.startswith(("tr_", "tr.", "tr@"))
    for name in os.environ.get("LANGUAGE", "").split(":"):
        if is_turkish(name):
            return True
        if name in ("en", "C", "POSIX") or name.startswith(("en_", "en.", "en@", "C.")):
            return False
    for variable in ("LC_ALL", "LC_MESSAGES", "LANG"):
        value = os.environ.get(variable, "")
        if value:
            return is_turkish(value)
    return False


class KovelaShareMenu(GObject.GObject, Nautilus.MenuProvider):
    def get_file_items(self, *args):
        files = args[-1]
        local = [f for f in files if f.get_uri_scheme() == "file"]
        if not local:
            return []
        if turkish():
            label, tip = "Kovela Sync ile gönder", "Seçilenleri diğer bilgisayarlarına gönder"
        else:
            label, tip = "Send with Kovela Sync", "Send the selection to your other computers"
        item = Nautilus.MenuItem(name="KovelaShareMenu::send", label=label, tip=tip)
        item.connect("activate", self._send, local)
        return [item]

    def _send(self, _menu, files):
        subprocess.Popen(["kovela-share"] + [f.get_uri() for f in files], start_new_session=True)
