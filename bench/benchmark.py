"""End-to-end benchmark of the frame job: load, frame, save at the same depth.

Run through bench/run.sh, which builds the programs first. Two framing roads
are timed: bmpframe, the command-line tool (when it is built), and the
library road, bmpbench_frame, which loads the whole image, frames it and
saves it as the exported BMPFFrame does. For each test image it times,
interleaved over several runs, `cp`, the streaming baseline, both roads and
every general image tool that is installed, and reports medians with peak
memory. It checks that the baseline and bmpframe write the library road's
bytes exactly and that each tool gives its colours. It then frames the widest
1-row images the reader accepts, at 32 and at 1 bit, and a batch with -j 1
and -j 2, and writes docs/benchmark.md and docs/benchmark.png.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "release")
BENCH = os.path.join(BUILD, "bench")
CLI = os.path.join(BUILD, "cli", "bmpframe")
GENERATE = os.path.join(BENCH, "bmpbench_generate")
PYTHON = "/usr/bin/python3"  # Debian's, where python3-pil and python3-opencv install
PEER_SCRIPT = os.path.join(ROOT, "bench", "peer_frame.py")
MB = 1 << 20

FRAME = "bmpframe"
LIBRARY = "library (BMPFFrame road)"
ROADS = (FRAME, LIBRARY)

# depth, width, height
IMAGES = [
    (24, 8000, 8000),
    (32, 8000, 8000),
    (24, 4000, 3000),
    (16, 8000, 8000),
    (8, 8000, 8000),
    (4, 8000, 8000),
    (1, 8000, 8000),
]
FRAME_LIMIT = 1.3  # bmpframe time over baseline time, on every image
PEER_FACTOR = 5.0  # bmpframe must beat the fastest peer keeping the depth by this much
FRAME_MEMORY_LIMIT = 16 * MB  # bmpframe's peak memory on one file, whatever its size
WIDEST_DEPTHS = (32, 1)  # the most bytes a row, and the most pixels a row
BATCH_FILES = 16
BATCH_LIMIT = 0.65  # -j 2 time over -j 1 time
BATCH_MEMORY_LIMIT = 40 * MB  # peak memory of the batch with -j 2

# The reader's size limits: bmp/Limits.h, CheckSize and LoadBytes in
# bmp/HeaderReader.cpp, BlockRows in bmp/RowBlocks.h. The widest rows are
# worked out from them here, so this must change when they do; the run checks
# that the reader accepts the width found and refuses one pixel more.
MAX_ROW_BITS = 2 ** 31 - 1
MAX_PIXELS = 1 << 28
MAX_LOAD_BYTES = (1 << 30) + (64 << 20)
BLOCK_PIXELS = 512 << 10
MAX_BLOCK_ROWS = 64
WORD_TABLE_ENTRIES = 65536  # the 16-bit load's table of every pixel word


def block_rows(width):
    return max(1, min(MAX_BLOCK_ROWS, BLOCK_PIXELS // width))


def load_bytes(depth, width, height):
    rows = block_rows(width)
    total = 4 * width * height + 8 * width + row_bytes(depth, width) * rows
    if depth == 16:
        total += 4 * WORD_TABLE_ENTRIES + 4 * min(width, BLOCK_PIXELS) * rows
    return total


def accepted_size(depth, width, height):
    return (depth * width <= MAX_ROW_BITS and width * height <= MAX_PIXELS
            and load_bytes(depth, width, height) <= MAX_LOAD_BYTES)


def widest_width(depth, height=1):
    """The largest width the reader accepts: every narrower one is accepted too, so halving finds it."""
    accepted, refused = 1, MAX_ROW_BITS // depth + 1
    while refused - accepted > 1:
        middle = (accepted + refused) // 2
        if accepted_size(depth, middle, height):
            accepted = middle
        else:
            refused = middle
    return accepted


def row_bytes(depth, width):
    return (depth * width + 31) // 32 * 4


TIME = "/usr/bin/time"  # measures the command's own peak memory: a child of this
# interpreter would count the interpreter's pages it had before exec


def run(command):
    """Runs a command; returns (seconds, peak resident bytes, user seconds, system seconds)."""
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.perf_counter()
        process = subprocess.run([TIME, "-f", "%M %U %S", "-o", report.name] + command, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE)
        seconds = time.perf_counter() - start
        if process.returncode != 0:
            raise RuntimeError("%s failed: %s" % (" ".join(command), process.stderr.decode(errors="replace")))
        kilobytes, user, system = report.read().split()[-3:]
    return seconds, int(kilobytes) * 1024, float(user), float(system)


def attempt(command):
    """Runs a command untimed; returns (exit status, its error output)."""
    process = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                             errors="replace")
    return process.returncode, process.stderr.strip()


def generate(kind, width, height, path):
    """Writes a test image of depth `kind`, or the mask when `kind` is "mask"."""
    status, message = attempt([GENERATE, str(kind), str(width), str(height), path])
    if status != 0:
        raise RuntimeError("bmpbench_generate %s %d %d: %s" % (kind, width, height, message or "exit %d" % status))


def bit_count(path):
    with open(path, "rb") as file:
        header = file.read(30)
    if len(header) < 30 or header[:2] != b"BM":
        return None
    return int.from_bytes(header[28:30], "little")


def same_bytes(path, other):
    chunk = 4 * MB
    with open(path, "rb") as first, open(other, "rb") as second:
        while True:
            a, b = first.read(chunk), second.read(chunk)
            if a != b:
                return False
            if not a:
                return True


def bytes_verdict(path, reference):
    return "same bytes" if same_bytes(path, reference) else "BYTES DIFFER"


class Tool:
    def __init__(self, name, command, peer=False):
        self.name = name
        self.command = command  # (input, mask, output, depth) -> argv
        self.peer = peer


def imagemagick_command(program):
    def command(source, mask, target, depth):
        if depth <= 8:
            tail = ["-type", "Palette", "-compress", "None", "BMP3:" + target]
        elif depth == 16:
            tail = ["-define", "bmp:subtype=RGB565", "BMP:" + target]
        elif depth == 24:
            tail = ["-type", "TrueColor", "BMP3:" + target]
        else:
            tail = ["-alpha", "set", "-type", "TrueColorAlpha", "BMP:" + target]
        return program + [source, mask, "-compose", "Multiply", "-composite"] + tail
    return command


def graphicsmagick_command(source, mask, target, depth):
    palette = ["-type", "Palette"] if depth <= 8 else []
    prefix = "BMP3:" if depth in (8, 4, 1, 24) else "BMP:"
    return ["gm", "composite", "-compose", "Multiply"] + palette + [mask, source, prefix + target]


def python_has(module):
    return subprocess.run([PYTHON, "-c", "import " + module], capture_output=True).returncode == 0


def find_tools(notes):
    tools = [
        Tool("cp", lambda s, m, t, d: ["cp", s, t]),
        Tool("baseline", lambda s, m, t, d: [os.path.join(BENCH, "bmpbench_baseline"), s, t]),
    ]
    if os.access(CLI, os.X_OK):
        # -f: every run writes over the previous run's output.
        tools.append(Tool(FRAME, lambda s, m, t, d: [CLI, "-f", s, t]))
    else:
        notes.append("bmpframe is not built: only the library road is measured, and bmpframe's limits are not "
                     "checked.")
    tools.append(Tool(LIBRARY, lambda s, m, t, d: [os.path.join(BENCH, "bmpbench_frame"), s, t]))
    if shutil.which("magick"):
        tools.append(Tool("ImageMagick", imagemagick_command(["magick"]), peer=True))
    elif os.access("/usr/bin/convert-im6.q16", os.X_OK):
        tools.append(Tool("ImageMagick", imagemagick_command(["/usr/bin/convert-im6.q16"]), peer=True))
    else:
        notes.append("ImageMagick is not installed: skipped (apt-get install imagemagick).")
    if shutil.which("gm"):
        tools.append(Tool("GraphicsMagick", graphicsmagick_command, peer=True))
    else:
        notes.append("GraphicsMagick is not installed: skipped (apt-get install graphicsmagick).")
    for name, module, package in (("Pillow", "PIL", "python3-pil"), ("OpenCV", "cv2", "python3-opencv")):
        if os.access(PYTHON, os.X_OK) and python_has(module):
            library = name.lower()
            tools.append(Tool(name, lambda s, m, t, d, library=library: [PYTHON, PEER_SCRIPT, library, s, m, t],
                              peer=True))
        else:
            notes.append("%s is not installed: skipped (apt-get install %s)." % (name, package))
    return tools


def tool_named(tools, name):
    return next(tool for tool in tools if tool.name == name)


def check_space(folder, images, widest_depths):
    # Every image's input and one output, and the widest rows' two inputs and
    # the outputs kept for the byte check.
    needed = sum(row_bytes(depth, width) * height for depth, width, height in images) * 2
    needed += sum(row_bytes(depth, widest_width(depth) + 1) * 5 for depth in widest_depths)
    needed += 1024 * MB
    free = shutil.disk_usage(folder).free
    if free < needed:
        raise SystemExit("need %d MB free in %s, have %d MB" % (needed // MB, folder, free // MB))


def compare(expected, actual):
    """'same', 'N px differ', or 'unchecked' when the library cannot read the tool's file."""
    process = subprocess.run([os.path.join(BENCH, "bmpbench_compare"), expected, actual], capture_output=True,
                             text=True)
    words = process.stdout.split()
    if len(words) >= 4 and words[2] == "differing":
        return "same" if words[3] == "0" else "%s px differ" % words[3]
    return "unchecked"


def check_output(name, target, reference):
    """How a tool's output stands against the library road's."""
    if name == "cp":
        return "input"
    if name == LIBRARY:
        return "reference"
    if name in ("baseline", FRAME):
        return bytes_verdict(target, reference)
    return compare(reference, target)


def median(values):
    return statistics.median(values)


def time_rows(rows, runs, source, mask, depth, folder):
    """Times every row's tool `runs` times, taking turns."""
    if not rows:
        return
    for run_index in range(runs):
        order = list(rows.values())
        order = order[run_index % len(order):] + order[:run_index % len(order)]  # no tool always goes first
        for row in order:
            target = os.path.join(folder, "out.bmp")
            seconds, memory, user, system = run(row["tool"].command(source, mask, target, depth))
            row["seconds"].append(seconds)
            row["memory"].append(memory)
            row["user"].append(user)
            row["system"].append(system)
            os.remove(target)


def new_row(tool, **fields):
    row = {"tool": tool, "seconds": [], "memory": [], "user": [], "system": []}
    row.update(fields)
    return row


def measure(tools, images, runs, folder, notes):
    library = tool_named(tools, LIBRARY)
    results = []
    for depth, width, height in images:
        name = "%dx%d %d-bit" % (width, height, depth)
        source = os.path.join(folder, "input-%d-%dx%d.bmp" % (depth, width, height))
        mask = os.path.join(folder, "mask-%dx%d.pbm" % (width, height))
        generate(depth, width, height, source)
        if not os.path.exists(mask):
            generate("mask", width, height, mask)
        reference = os.path.join(folder, "reference.bmp")
        run(library.command(source, mask, reference, depth))
        rows = {}
        for index, tool in enumerate(tools):  # once untimed: checks the output and warms the cache
            target = os.path.join(folder, "check-%d.bmp" % index)
            try:
                run(tool.command(source, mask, target, depth))
            except RuntimeError as error:
                print("  %s: %s" % (tool.name, error), file=sys.stderr)
                reason = (str(error).split(" failed: ", 1)[-1].strip().splitlines() or ["no message"])[0]
                notes.append("%s failed on %s, left out: %s" % (tool.name, name, reason[-160:]))
                continue
            rows[tool.name] = new_row(tool, kept=bit_count(target) == depth, depth=bit_count(target),
                                      same=check_output(tool.name, target, reference))
            os.remove(target)
        time_rows(rows, runs, source, mask, depth, folder)
        os.remove(reference)
        os.remove(source)
        results.append({"name": name, "depth": depth, "pixels": width * height, "rows": rows})
        print_image(results[-1])
    return results


def print_image(result):
    print("\n%s" % result["name"])
    for name, row in result["rows"].items():
        print("  %-24s %7.3f s (user %.3f, system %.3f)  %7.1f MB  depth %s  %s" % (
            name, median(row["seconds"]), median(row["user"]), median(row["system"]), max(row["memory"]) / MB,
            row["depth"], row["same"]))
    sys.stdout.flush()


def verdicts(result, road):
    """A road's figures on one image, with bmpframe's limits; None where the road did not run."""
    rows = result["rows"]
    if road not in rows:
        return None
    seconds = median(rows[road]["seconds"])
    peers = [(median(r["seconds"]), name) for name, r in rows.items() if r["tool"].peer and r["kept"]]
    fastest = min(peers) if peers else None
    verdict = {
        "ratio": seconds / median(rows["baseline"]["seconds"]),
        "fastest": fastest,
        "peer_factor": fastest[0] / seconds if fastest else None,
        "memory": max(rows[road]["memory"]),
        "same": rows[road]["same"],
    }
    verdict["ratio_ok"] = verdict["ratio"] <= FRAME_LIMIT
    verdict["peer_ok"] = fastest is None or verdict["peer_factor"] >= PEER_FACTOR
    verdict["memory_ok"] = verdict["memory"] <= FRAME_MEMORY_LIMIT
    return verdict


def widest_rows(tools, runs, folder, notes):
    """The widest 1-row image the reader accepts at each depth of WIDEST_DEPTHS, through both roads."""
    roads = [tool for tool in tools if tool.name in ROADS]
    results = []
    for depth in WIDEST_DEPTHS:
        width = widest_width(depth)
        name = "%dx1 %d-bit" % (width, depth)
        source = os.path.join(folder, "widest-%d.bmp" % depth)
        too_wide = os.path.join(folder, "too-wide-%d.bmp" % depth)
        try:
            generate(depth, width, 1, source)
            generate(depth, width + 1, 1, too_wide)
        except RuntimeError as error:
            print("  %s: %s" % (name, error), file=sys.stderr)
            notes.append("%s is not measured: %s" % (name, error))
            continue
        rows = {}
        for index, tool in enumerate(roads):  # once untimed: the reader's verdicts and the output to compare
            target = os.path.join(folder, "widest-out-%d.bmp" % index)
            status, message = attempt(tool.command(source, None, target, depth))
            rows[tool.name] = new_row(tool, target=target, accepted=status == 0, message=message,
                                      refusal=refusal(tool, too_wide, depth, folder))
        library = rows[LIBRARY]
        for row in rows.values():
            if not row["accepted"]:
                row["same"] = "not written"
            elif row is library:
                row["same"] = "reference"
            else:
                row["same"] = bytes_verdict(row["target"], library["target"]) if library["accepted"] else "unchecked"
        for row in rows.values():
            if os.path.exists(row["target"]):
                os.remove(row["target"])
        time_rows({n: r for n, r in rows.items() if r["accepted"]}, runs, source, None, depth, folder)
        os.remove(source)
        os.remove(too_wide)
        results.append({"name": name, "rows": rows})
        print_widest(results[-1])
    return results


def refusal(tool, too_wide, depth, folder):
    """How a road takes the image one pixel wider than the widest accepted: it must refuse it as too large."""
    target = os.path.join(folder, "too-wide-out.bmp")
    status, message = attempt(tool.command(too_wide, None, target, depth))
    if os.path.exists(target):
        os.remove(target)
    if status == 0:
        return "ACCEPTED"
    if "too large" not in message:
        return "REFUSED OTHERWISE: " + (message.splitlines() or ["exit %d" % status])[-1][-120:]
    return "refused, too large"


def accepted_text(row):
    return "yes" if row["accepted"] else "NO: " + (row["message"].splitlines() or ["no message"])[-1][-120:]


def print_widest(result):
    print("\n%s (widest row accepted)" % result["name"])
    for name, row in result["rows"].items():
        figures = "%7.3f s  %7.1f MB" % (median(row["seconds"]), max(row["memory"]) / MB) if row["seconds"] else ""
        print("  %-24s accepted: %s; one pixel wider: %s  %s  %s" % (
            name, accepted_text(row), row["refusal"], figures, row["same"]))
    sys.stdout.flush()


def batch(runs, folder, notes):
    if not os.access(CLI, os.X_OK):
        notes.append("bmpframe is not built: the -j 2 against -j 1 batch is not measured.")
        return None
    source = os.path.join(folder, "batch-input.bmp")
    generate(24, 4000, 3000, source)
    inputs = []
    for i in range(BATCH_FILES):
        path = os.path.join(folder, "batch-%02d.bmp" % i)
        shutil.copyfile(source, path)
        inputs.append(path)
    os.remove(source)
    times = {1: [], 2: []}
    memory = {1: [], 2: []}
    for run_index in range(runs + 1):
        for jobs in ((1, 2) if run_index % 2 == 0 else (2, 1)):
            target = os.path.join(folder, "batch-out-%d" % jobs)
            os.makedirs(target, exist_ok=True)
            seconds, peak, _, _ = run([CLI, "-o", target, "-j", str(jobs)] + inputs)
            shutil.rmtree(target)
            if run_index > 0:  # the first round warms the cache
                times[jobs].append(seconds)
                memory[jobs].append(peak)
    for path in inputs:
        os.remove(path)
    one, two = median(times[1]), median(times[2])
    return {"one": one, "two": two, "ratio": two / one, "ok": two / one <= BATCH_LIMIT,
            "memory_one": max(memory[1]), "memory": max(memory[2]),
            "memory_ok": max(memory[2]) <= BATCH_MEMORY_LIMIT}


def ok(passed):
    return "ok" if passed else "MISSED"


def verdict_lines(results):
    lines = ["| image | road | time / baseline | fastest tool keeping the depth | road faster than it by | "
             "peak memory | bytes against the library road |", "|---|---|---|---|---|---|---|"]
    roads = ROADS if os.access(CLI, os.X_OK) else (LIBRARY,)
    for result in results:
        for road in roads:
            v = verdicts(result, road)
            if v is None:
                lines.append("| %s | %s | failed, see the notes: MISSED | | | | |" % (result["name"], road))
                continue
            fastest = "%s, %.3f s" % (v["fastest"][1], v["fastest"][0]) if v["fastest"] else "no tool kept it"
            factor = "%.1fx" % v["peer_factor"] if v["fastest"] else "-"
            ratio = "%.2f" % v["ratio"]
            memory = "%.1f MB" % (v["memory"] / MB)
            same = v["same"]
            if road == FRAME:
                ratio += " (limit %.1f) %s" % (FRAME_LIMIT, ok(v["ratio_ok"]))
                if v["fastest"]:
                    factor += " (limit %.0fx) %s" % (PEER_FACTOR, ok(v["peer_ok"]))
                memory += " (limit %.0f MB) %s" % (FRAME_MEMORY_LIMIT / MB, ok(v["memory_ok"]))
            lines.append("| %s | %s | %s | %s | %s | %s | %s |" % (
                result["name"], road, ratio, fastest, factor, memory, same))
    return lines


def widest_lines(widest):
    lines = ["| image | road | accepted | one pixel wider | time (s) | peak memory | bytes against the library "
             "road |", "|---|---|---|---|---:|---|---|"]
    for result in widest:
        for name, row in result["rows"].items():
            seconds = "%.3f" % median(row["seconds"]) if row["seconds"] else "-"
            memory = "-"
            if row["seconds"]:
                memory = "%.1f MB" % (max(row["memory"]) / MB)
                if name == FRAME:
                    memory += " (limit %.0f MB) %s" % (FRAME_MEMORY_LIMIT / MB,
                                                       ok(max(row["memory"]) <= FRAME_MEMORY_LIMIT))
            lines.append("| %s | %s | %s | %s | %s | %s | %s |" % (
                result["name"], name, accepted_text(row), row["refusal"], seconds, memory, row["same"]))
    return lines


def markdown(results, widest, batch_result, runs, notes):
    lines = []
    lines.append("Whole job (load, frame, save at the same depth), median of %d interleaved runs with a warm "
                 "cache; peak memory is the largest resident size of the process. `cp` copies the file; "
                 "`baseline` is bench/StreamingBaseline.cpp, which reads a row, blackens it outside the "
                 "circle and writes it; `bmpframe` is the command-line tool framing one file; `%s` is "
                 "bench/FrameFile.cpp, which loads the whole image, frames it and saves it as the exported "
                 "function does; the general tools cut the same circle through a mask. User and system "
                 "are the process's processor times; system time includes the kernel handing over fresh, "
                 "zeroed memory, which is what a whole image in memory costs beyond the baseline." % (runs, LIBRARY))
    lines.append("")
    lines.append("| image | tool | time (s) | user (s) | system (s) | peak memory (MB) | depth written | colours |")
    lines.append("|---|---|---:|---:|---:|---:|---:|---|")
    for result in results:
        for name, row in result["rows"].items():
            lines.append("| %s | %s | %.3f | %.3f | %.3f | %.1f | %s | %s |" % (
                result["name"], name, median(row["seconds"]), median(row["user"]), median(row["system"]),
                max(row["memory"]) / MB, row["depth"], row["same"]))
    lines.append("")
    lines.append("Both roads against the baseline and the peers. The limits are bmpframe's; the library road's "
                 "figures are for comparison.")
    lines.append("")
    lines.extend(verdict_lines(results))
    if widest:
        lines.append("")
        lines.append("The widest rows the reader accepts: a 1-row image as wide as the size limits allow at its "
                     "depth; one pixel wider must be refused as too large.")
        lines.append("")
        lines.extend(widest_lines(widest))
    if batch_result:
        lines.append("")
        lines.append("Batch of %d files of 4000x3000 24-bit: `bmpframe -j 1` %.3f s, `-j 2` %.3f s: ratio %.2f "
                     "(limit %.2f) %s; peak memory with -j 2 %.1f MB (limit %.0f MB) %s, with -j 1 %.1f MB." % (
                         BATCH_FILES, batch_result["one"], batch_result["two"], batch_result["ratio"], BATCH_LIMIT,
                         ok(batch_result["ok"]), batch_result["memory"] / MB, BATCH_MEMORY_LIMIT / MB,
                         ok(batch_result["memory_ok"]), batch_result["memory_one"] / MB))
    if notes:
        lines.append("")
        lines.extend("- " + note for note in notes)
    return "\n".join(lines) + "\n"


def chart(results, path, folder):
    names = []  # every tool that ran on some image, in the order they ran
    for result in results:
        names.extend(n for n in result["rows"] if n not in names)
    data = os.path.join(folder, "chart.dat")
    with open(data, "w") as file:
        file.write("image " + " ".join('"%s"' % n for n in names) + "\n")
        for result in results:
            values = ["%.4f" % median(result["rows"][n]["seconds"]) if n in result["rows"] else "NaN" for n in names]
            file.write('"%s" %s\n' % (result["name"], " ".join(values)))
    script = """
set terminal pngcairo size 1200,600 font ",10"
set output '%s'
set title 'Frame job, median seconds (log scale; lower is better)'
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set logscale y
set yrange [0.005:*]
set ylabel 'seconds'
set key outside right top
set xtics rotate by -20
set grid ytics
plot for [i=2:%d] '%s' using i:xtic(1) title columnheader(i)
""" % (path, len(names) + 1, data)
    subprocess.run(["gnuplot"], input=script, text=True, check=True)
    os.remove(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5, help="timed runs per tool and image (default 5)")
    parser.add_argument("--quick", action="store_true",
                        help="images of a tenth of the side and neither the widest rows nor the batch, for a trial "
                             "run")
    parser.add_argument("--no-docs", action="store_true", help="print only; leave docs/ alone")
    parser.add_argument("--tmp", default=tempfile.gettempdir(), help="where the temporary folder goes")
    args = parser.parse_args()

    images = IMAGES
    widest_depths = WIDEST_DEPTHS
    if args.quick:
        images = [(d, w // 10, h // 10) for d, w, h in IMAGES]
        widest_depths = ()
    if not os.access(TIME, os.X_OK):
        raise SystemExit("%s is needed for peak memory (apt-get install time)" % TIME)
    notes = []
    tools = find_tools(notes)
    folder = tempfile.mkdtemp(prefix="velmora-bench-", dir=args.tmp)
    try:
        check_space(folder, images, widest_depths)
        results = measure(tools, images, args.runs, folder, notes)
        widest = widest_rows(tools, args.runs, folder, notes) if widest_depths else []
        batch_result = None if args.quick else batch(args.runs, folder, notes)
        if args.quick:
            notes.append("A quick run: the widest rows and the batch are not measured.")
        text = markdown(results, widest, batch_result, args.runs, notes)
        print()
        print(text)
        if not args.no_docs:
            docs = os.path.join(ROOT, "docs")
            os.makedirs(docs, exist_ok=True)
            with open(os.path.join(docs, "benchmark.md"), "w") as file:
                file.write("# Benchmark\n\nMade by `bench/run.sh` on %s.\n\n" % time.strftime("%Y-%m-%d"))
                file.write(text)
                file.write("\n![Frame job times](benchmark.png)\n")
            if shutil.which("gnuplot"):
                chart(results, os.path.join(docs, "benchmark.png"), folder)
            else:
                print("gnuplot is not installed: no chart (apt-get install gnuplot-nox)", file=sys.stderr)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
