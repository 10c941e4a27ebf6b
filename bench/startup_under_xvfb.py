#!/usr/bin/env python3
"""Start-up of the real window under Xvfb: launch to the first rows painted and to the end of
the background count, at each table size, warm and (where the machine lets us drop the page
cache) cold, interleaved, medians of several runs. Every run also checks the first frame as the
X server holds it (the probe's "frame" line): a row that fits left blank fails the script.

usage: startup_under_xvfb.py PROBE FOLDER... [--runs N]
Each FOLDER holds an Almazi.db; the engine's configuration points STANDARD2 at it. Every run
starts with an empty engine cache (a first open of a file never counted) unless --cached.
"""
import argparse, os, statistics, subprocess, sys, tempfile, time

def drop_caches():
    try:
        os.sync()
        with open('/proc/sys/vm/drop_caches', 'w') as f:
            f.write('3\n')
        return True
    except OSError:
        return False

def run_once(probe, folder, display, cached_dir):
    with tempfile.TemporaryDirectory() as tmp:
        ini = os.path.join(tmp, 'aliases.ini')
        with open(ini, 'w') as f:
            f.write('[STANDARD2]\ndriver = sqlite\npath = %s\n' % folder)
        env = dict(os.environ, DISPLAY=display, DBENGINE_CONFIG=ini, QT_QPA_PLATFORM='xcb',
                   XDG_CACHE_HOME=cached_dir or os.path.join(tmp, 'cache'))
        t0 = time.monotonic()
        run = subprocess.run([probe], env=env, capture_output=True, text=True, timeout=300)
    out = run.stdout
    frame = next((l for l in out.splitlines() if l.startswith('frame ')), None)
    if run.returncode != 0 or frame is None:
        sys.exit('%s: the first frame is wrong (exit %d): %s' % (folder, run.returncode, frame or out))
    marks = dict((l.split()[0], float(l.split()[1])) for l in out.splitlines() if len(l.split()) == 2)
    return marks['painted'] - t0, marks['counted'] - t0

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('probe')
    ap.add_argument('folders', nargs='+')
    ap.add_argument('--runs', type=int, default=5)
    ap.add_argument('--cached', action='store_true', help='keep the engine cache between runs')
    a = ap.parse_args()
    # The server picks a free display itself and names it on the pipe once it is ready.
    read, write = os.pipe()
    xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=[write])
    os.close(write)
    with os.fdopen(read) as names:
        display = ':' + names.readline().strip()
    cache = tempfile.mkdtemp() if a.cached else None
    try:
        modes = ['warm'] + (['cold'] if drop_caches() else [])
        results = {}
        for mode in modes:
            for folder in a.folders:  # one untimed run to warm up (and fill the cache if kept)
                run_once(a.probe, folder, display, cache)
            for r in range(a.runs):
                for folder in a.folders:
                    if mode == 'cold':
                        drop_caches()
                    results.setdefault((mode, folder), []).append(run_once(a.probe, folder, display, cache))
        for (mode, folder), times in results.items():
            paint = statistics.median(t[0] for t in times)
            count = statistics.median(t[1] for t in times)
            print('%-5s %-40s first rows %.3f s  count done %.3f s' % (mode, folder, paint, count))
        if 'cold' not in modes:
            print('(the page cache cannot be dropped here: warm runs only)')
    finally:
        xvfb.terminate()

if __name__ == '__main__':
    main()
