"""Nautilus: "Kovela Sync ile gönder" in the context menu of files (needs python3-nautilus)."""
import subprocess

from gi.repository import GObject, Nautilus


class KovelaShareMenu(GObject.GObject, Nautilus.MenuProvider):
    def get_file_items(self, *args):
        files = args[-1]
        local = [f for f in files if f.get_uri_scheme() == "file"]
        if not local:
            return []
        item = Nautilus.MenuItem(name="KovelaShareMenu::send", label="Kovela Sync ile gönder",
                                 tip="Seçilenleri diğer bilgisayarlarına gönder")
        item.connect("activate", self._send, local)
        return [item]

    def _send(self, _menu, files):
        subprocess.Popen(["kovela-share"] + [f.get_uri() for f in files], start_new_session=True)
