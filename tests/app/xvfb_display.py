"""A virtual X server of the test's own, for the tests written in Python."""
import os
import subprocess


def start_xvfb():
    """Starts Xvfb on a display it picks itself (1600x1000); returns the process and ":N"."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1000x24",
                               "-nolisten", "tcp"], pass_fds=[write])
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise AssertionError("Xvfb did not start")
        number += chunk
    os.close(read)
    return server, ":" + number.decode().strip()


def stop(processes):
    """Kills each process, in order, and waits for it."""
    for process in processes:
        process.kill()
        process.wait()
