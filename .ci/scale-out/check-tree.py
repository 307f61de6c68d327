#!/usr/bin/env python3
"""Checks what the scale-out check's runs left, against make-tree.py's manifest.

    check-tree.py snapshot ROOT                  every file below ROOT with its SHA-256, inode and time
    check-tree.py reference ROOT BMPFRAME DIR    each input framed alone (bmpframe INPUT OUTPUT) into DIR
    check-tree.py outputs ROOT REFERENCE OUT [PREFIX]
        every input that can be framed has exactly one output, OUT/PREFIX/PATH,
        byte-identical to its reference; nothing else is in OUT
    check-tree.py reports ROOT REPORT...
        the reports list every input exactly once: framed (with a warning when
        it was cut short) or refused as the manifest expects
    check-tree.py stopped ROOT OUT REPORT
        a task stopped on the way: its report lists every input once, some
        framed first and the rest not-reached; only the framed ones have outputs
    check-tree.py resumed ROOT OUT BEFORE STOPPED RESUMED
        the task submitted again framed what the stopped one had not reached
        and skipped what it had framed, whose outputs (BEFORE: a snapshot of
        OUT) it left as they were

ROOT is the tree's folder; the manifest is ROOT.manifest. A report names
inputs as the list gave them: relative to ROOT, ./-prefixed, or absolute.
Each check prints one line saying what held, or the first faults and fails.
"""
import concurrent.futures
import hashlib
import json
import os
import subprocess
import sys


def fail(message, faults=()):
    print(message)
    for fault in list(faults)[:10]:
        print("  " + fault)
    sys.exit(1)


def manifest(root):
    entries = {}
    with open(os.path.normpath(root) + b".manifest", "rb") as lines:
        for line in lines:
            expected, path = line.rstrip(b"\n").split(b"\t")
            entries[bytes.fromhex(path.decode())] = expected.decode()
    return entries


def files_below(folder):
    found = []
    for top, _, names in os.walk(folder):
        found += [os.path.relpath(os.path.join(top, name), folder) for name in names]
    return sorted(found)


def show(path):
    return repr(path)[1:]


def name_bytes(name):
    """A report's name as the bytes it stands for (\\udcXX: the byte XX)."""
    return name.encode("utf-8", "surrogateescape")


def below_root(root, name):
    path = name_bytes(name)
    if os.path.isabs(path):
        return os.path.relpath(path, os.path.abspath(root))
    while path.startswith(b"./"):
        path = path[2:]
    return path


def read_rows(root, report):
    rows = []
    with open(report, "rb") as lines:
        for number, line in enumerate(lines, 1):
            if not line.endswith(b"\n"):
                fail(f"{show(report)}: line {number} lacks its newline")
            row = json.loads(line)
            row["path"] = below_root(root, row["input"])
            rows.append(row)
    return rows


def snapshot(root):
    for path in files_below(root):
        full = os.path.join(root, path)
        with open(full, "rb") as data:
            digest = hashlib.sha256(data.read()).hexdigest()
        info = os.stat(full)
        print(path.hex(), digest, info.st_ino, info.st_mtime_ns)


def reference(root, bmpframe, folder):
    def frame(path):
        output = os.path.join(folder, path)
        os.makedirs(os.path.dirname(output), exist_ok=True)
        run = subprocess.run([bmpframe, "-q", os.path.join(root, path), output], stderr=subprocess.PIPE)
        return path, run.returncode, run.stderr

    framable = [path for path, expected in manifest(root).items() if expected != "refused"]
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        failed = [f"{show(p)}: status {status}: {err.decode(errors='replace')}"
                  for p, status, err in pool.map(frame, framable) if status != 0]
    if failed:
        fail("bmpframe INPUT OUTPUT failed:", failed)
    print(f"reference: {len(framable)} inputs framed one by one")


def outputs(root, reference_folder, out, prefix=b""):
    entries = manifest(root)
    expected = {os.path.normpath(os.path.join(prefix, path)): path
                for path, status in entries.items() if status != "refused"}
    found = files_below(out) if os.path.isdir(out) else []
    faults = [f"not expected: {show(p)}" for p in found if p not in expected]
    faults += [f"missing: {show(p)}" for p in expected if p not in set(found)]
    for output, path in expected.items():
        full = os.path.join(out, output)
        if os.path.exists(full):
            with open(full, "rb") as a, open(os.path.join(reference_folder, path), "rb") as b:
                if a.read() != b.read():
                    faults.append(f"differs from bmpframe INPUT OUTPUT: {show(output)}")
    if faults:
        fail(f"{show(out)}: {len(faults)} faults", faults)
    print(f"outputs: {len(expected)} files, each at its kept path and byte-identical to bmpframe INPUT OUTPUT; "
          f"{len(entries) - len(expected)} refused inputs have none; nothing else")


def expected_row(status, row):
    if status == "refused":
        return row["status"] == "refused" and row["reason"] != ""
    warned = len(row["warnings"]) > 0
    return row["status"] == "framed" and warned == (status == "cut")


def reports(root, paths):
    entries = manifest(root)
    seen = {}
    faults = []
    for report in paths:
        for row in read_rows(root, report):
            if row["path"] in seen:
                faults.append(f"listed twice: {show(row['path'])}")
            seen[row["path"]] = row
    faults += [f"not listed: {show(p)}" for p in entries if p not in seen]
    faults += [f"not an input: {show(p)}" for p in seen if p not in entries]
    faults += [f"{show(p)}: expected {entries[p]}, row {json.dumps(row)}"
               for p, row in seen.items() if p in entries and not expected_row(entries[p], row)]
    if faults:
        fail(f"reports: {len(faults)} faults", faults)
    counts = {}
    for row in seen.values():
        counts[row["status"]] = counts.get(row["status"], 0) + 1
    print(f"reports: {len(paths)} list each of the {len(entries)} inputs once, with its status: {counts}")


def stopped(root, out, report):
    entries = manifest(root)
    rows = read_rows(root, report)
    statuses = [row["status"] for row in rows]
    faults = []
    if sorted(row["path"] for row in rows) != sorted(entries):
        faults.append(f"{len(rows)} rows for {len(entries)} inputs")
    if "not-reached" not in statuses or "framed" not in statuses:
        faults.append("no framed row or no not-reached row: the task was not stopped on the way")
    else:
        first = statuses.index("not-reached")
        if any(status != "not-reached" for status in statuses[first:]):
            faults.append("a row other than not-reached after the first not-reached one")
        if any(status != "framed" for status in statuses[:first]):
            faults.append("a row other than framed before the first not-reached one")
    present = set(files_below(out)) if os.path.isdir(out) else set()
    for row in rows:
        if (row["path"] in present) != (row["status"] == "framed"):
            faults.append(f"{show(row['path'])}: {row['status']}, output {'present' if row['path'] in present else 'absent'}")
    faults += [f"temporary or foreign file: {show(p)}" for p in present if p not in entries]
    if faults:
        fail("stopped task: faults", faults)
    print(f"stopped task: {statuses.count('framed')} framed, then {statuses.count('not-reached')} not-reached; "
          "only the framed ones have outputs, and no temporary file is left")


def resumed(root, out, before, stopped_report, resumed_report):
    framed_before = {row["path"] for row in read_rows(root, stopped_report) if row["status"] == "framed"}
    rows = read_rows(root, resumed_report)
    faults = [f"{show(row['path'])}: {row['status']}" for row in rows
              if row["status"] != ("skipped" if row["path"] in framed_before else "framed")]
    if len(rows) != len(manifest(root)):
        faults.append(f"{len(rows)} rows")
    with open(before, "rb") as lines:
        for line in lines:
            path_hex, digest, inode, mtime = line.split()
            path = bytes.fromhex(path_hex.decode())
            info = os.stat(os.path.join(out, path))
            if (info.st_ino, info.st_mtime_ns) != (int(inode), int(mtime)):
                faults.append(f"written again: {show(path)}")
    if faults:
        fail("resubmitted task: faults", faults)
    print(f"resubmitted task: skipped the {len(framed_before)} files framed before, leaving their outputs as they "
          f"were, and framed the other {len(rows) - len(framed_before)}")


def main():
    command, args = sys.argv[1], [os.fsencode(arg) for arg in sys.argv[2:]]
    if command == "snapshot":
        snapshot(*args)
    elif command == "reference":
        reference(*args)
    elif command == "outputs":
        outputs(*args)
    elif command == "reports":
        reports(args[0], args[1:])
    elif command == "stopped":
        stopped(*args)
    elif command == "resumed":
        resumed(*args)
    else:
        fail(f"unknown command {command}")


if __name__ == "__main__":
    main()
