"""What the launcher benchmarks share: a home of their own for the program
(settings with the window's size, every user folder inside it) and the
environment that points the program there."""
import os
import shutil
import tempfile


class launcher_home:
    """A temporary home with fresh settings; removed on exit from the block.
    Kept across runs, it holds what a warm start finds (the settings, the
    driver's shader cache under the cache folder)."""

    def __init__(self, size):
        self.size = size
        self.path = None

    def __enter__(self):
        self.path = tempfile.mkdtemp()
        config = os.path.join(self.path, "config", "Tarvolt")
        os.makedirs(config)
        width, height = self.size
        with open(os.path.join(config, "tarvolt.toml"), "w") as f:
            f.write("[display]\nscreen_width = %d\nscreen_height = %d\nscreen_position_x = 0\nscreen_position_y = 0\n"
                    % (width, height))
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)

    def environment(self, **extra):
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") or k == "XDG_RUNTIME_DIR"}
        env.update(HOME=self.path, XDG_STATE_HOME=os.path.join(self.path, "state"),
                   XDG_CONFIG_HOME=os.path.join(self.path, "config"), XDG_CACHE_HOME=os.path.join(self.path, "cache"),
                   XDG_DATA_HOME=os.path.join(self.path, "data"), TARVOLT_HEADLESS_ERRORS="1")
        env.update(extra)
        return env


def parse_size(text):
    return tuple(int(v) for v in text.split("x"))
