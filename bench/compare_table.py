"""Prints chibisaver-bench's cases from the Linux and the Windows run side by side (Markdown)."""
import json
import sys


def load(path):
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
            continue
        runs[b["name"]] = b
    return data["context"], runs


def millis(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * scale


def frame_copy(name, runs):
    parts = name.split("/")
    if parts[0] in ("BM_Tick", "BM_Paint"):
        return runs.get("BM_FrameCopy/%s/%s" % (parts[1], parts[2]))
    return None


def main():
    context, ours = load(sys.argv[1])
    _, wine = load(sys.argv[2])
    print("Machine: %d CPUs at %.0f MHz; %s" % (context.get("num_cpus", 0), context.get("mhz_per_cpu", 0),
                                               context.get("date", "")))
    print()
    print("| case | ours (ms) | Wine (ms) | ours/Wine | ours/frame copy | ours MB/s | Wine MB/s |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for name, b in ours.items():
        w = wine.get(name)
        copy = frame_copy(name, ours)
        row = [name, "%.4f" % millis(b)]
        row.append("%.4f" % millis(w) if w else "-")
        row.append("%.2f" % (millis(b) / millis(w)) if w else "-")
        row.append("%.2f" % (millis(b) / millis(copy)) if copy else "-")
        rate = b.get("bytes_per_second")
        row.append("%.0f" % (rate / 1e6) if rate else "-")
        wrate = w.get("bytes_per_second") if w else None
        row.append("%.0f" % (wrate / 1e6) if wrate else "-")
        print("| " + " | ".join(row) + " |")


main()
