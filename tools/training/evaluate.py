#!/usr/bin/python3
"""Evaluate the model documents (resources/STA_RELn.json) against their teachers on held-out material.

Per model, everything from the zero state (as after a reset), nothing of it seen in training:
  esr       ESR over the 90 s held-out set (six 15 s pieces, each from the zero state), and per band of input short-term
            level (RMS over 50 ms): < -30, -30..-12, -12..0, > 0 dBFS; "worst" is the worst band;
  timing    10-90 % attack and release on tone-burst steps (1 kHz and 200 Hz, three level pairs),
            model against teacher (timing.py);
  level     20 ms level difference model vs teacher on programme material through the chain at
            default settings (p95 and max, windows above -60 dBFS);
  overload  tones (1 kHz, 100 Hz) and music at model-input peaks +6 .. +24 dBFS: worst ESR, the
            model's peak over the teacher's highest peak on that set (dB), and the ESR of quiet
            speech 100-300 ms after a +24 dBFS burst over its ESR without the burst;
  reset     1 s of silence from the zero state: the peak through the chain (dBFS), and the ESR of
            the first 100 ms of music (-18 LUFS at the plug-in input) from the zero state;
  loudness  plug-in output minus input loudness at default settings, programme at -18 LUFS;
  thd       1 kHz THD at model-input peaks of -18 and -6 dBFS, model and teacher;
  clip      ESR on the committed engine-test clip (what the engine's test measures).

  python3 evaluate.py                  # every model document
  python3 evaluate.py --checkpoints    # the best checkpoints instead (before export)
  python3 evaluate.py --plots          # also write plots/STA_RELn.png (static curve, burst envelope);
                                       # plots/checkpoints/ with --checkpoints; --plots-only: nothing else
  python3 evaluate.py --unity-output   # against the teachers without their output gains (documents
                                       # trained before the gains); without it, only the documents
                                       # in common.DOCUMENTS_BEFORE_OUTPUT_GAIN are
  python3 evaluate.py --runs STA_REL2_s21 ...   # each run's best checkpoint (results tagged by run)
  python3 evaluate.py STA_REL2 ...
  python3 evaluate.py --json STA_REL2 & ...; python3 evaluate.py --tables   # one process per model
"""
import json
import os
import sys

import numpy as np
import torch

import chain
import common
import export
import loudness
import material
import teacher
import timing

BANDS = [(-200, -30), (-30, -12), (-12, 0), (0, 100)]
BLOCK = 2400  # 50 ms
FS = material.FS
HERE = os.path.dirname(os.path.abspath(__file__))


def run(model, x):
    """Model output for x (1-D, or rows of a batch) from the zero state, float64."""
    x = np.asarray(x, dtype=np.float32)
    t = torch.from_numpy(x.reshape(-1, x.shape[-1], 1).copy())
    y = common.run_long(model, t, chunk=24000)[..., 0].numpy().astype(np.float64)
    return y.reshape(x.shape)


def band_esr(x, y, t):
    n = len(x) // BLOCK * BLOCK
    lvl = 10 * np.log10(np.mean(x[:n].astype(np.float64).reshape(-1, BLOCK) ** 2, axis=1) + 1e-20)
    lvl = np.repeat(lvl, BLOCK)
    out = []
    for lo, hi in BANDS:
        m = (lvl >= lo) & (lvl < hi)
        out.append((common.esr(y[:n][m], t[:n][m]) if np.sum(m) > 0 else float("nan"), np.sum(m) / FS))
    return out


def db(v):
    return 20 * np.log10(np.maximum(np.abs(v), 1e-12))


def peak_normalised(y, peak_db):
    return y / (np.max(np.abs(y)) + 1e-12) * 10 ** (peak_db / 20)


def music(seed, seconds):
    rng = np.random.default_rng(seed)
    return material.drums(rng, seconds) + 0.7 * material.bass(rng, seconds) + 0.4 * material.chords(rng, seconds)


def quiet_speech(seconds):
    rng = np.random.default_rng(5151)
    pool = material.SpeechPool(rng, material.VAL_VOICES, material.VAL_VARIANTS, material.VAL_TEXT, 2)
    return peak_normalised(pool.take(rng, seconds), -30.0)


def timing_figures(model, p):
    rows = []
    xs = [timing.step_signal(f, lo, hi) for f, lo, hi in timing.EVALUATION_STEPS]
    ys = run(model, np.stack([x for x, _, _ in xs]))
    for (f, lo, hi), (x, up, down), y in zip(timing.EVALUATION_STEPS, xs, ys):
        ta, tr, _, _ = timing.measure(x, teacher.run(x, p), f, up, down)
        ma, mr, _, _ = timing.measure(x, y, f, up, down)
        rows.append(dict(freq=f, low=lo, high=hi, attack=(ta, ma), release=(tr, mr)))
    return rows


def worst_deviation(rows, key):
    devs = [abs(m / t - 1) if np.isfinite(m) else float("inf") for t, m in (r[key] for r in rows) if np.isfinite(t)]
    return max(devs) if devs else float("nan")


def pieces(x, count):
    """Rows of equal pieces (a batch is much faster than one long row), and back."""
    n = len(x) // count
    return np.asarray(x[:n * count]).reshape(count, n)


def level_difference(name, model, prog):
    rows = pieces(prog, 3)
    yt = chain.run(rows, name, chain.teacher_model(name)).reshape(-1)
    ym = chain.run(rows, name, lambda m: run(model, m)).reshape(-1)
    prog = rows.reshape(-1)
    w = 960
    n = len(yt) // w * w
    lt = 10 * np.log10(np.mean(yt[:n].reshape(-1, w) ** 2, axis=1) + 1e-20)
    lm = 10 * np.log10(np.mean(ym[:n].reshape(-1, w) ** 2, axis=1) + 1e-20)
    d = np.abs(lm - lt)[lt > -60.0]
    return float(np.percentile(d, 95)), float(np.max(d)), loudness.lufs(ym) - loudness.lufs(prog), \
        loudness.lufs(yt) - loudness.lufs(prog)


def overload(model, p):
    t = np.arange(2 * FS) / FS
    cases = []
    for f in (1000.0, 100.0):
        for lvl in (6.0, 12.0, 18.0, 24.0):
            cases.append((f"{f:.0f} Hz {lvl:+.0f}", 10 ** (lvl / 20) * np.sin(2 * np.pi * f * t)))
    m = music(4711, 2.0)
    for lvl in (12.0, 18.0, 24.0):
        cases.append((f"music {lvl:+.0f}", peak_normalised(m, lvl)))
    xs = np.stack([c[1] for c in cases])
    ym = run(model, xs)
    yt = teacher.run(xs, p)
    esrs = [common.esr(a, b) for a, b in zip(ym, yt)]
    bound = float(np.max(np.abs(yt)))
    over = float(db(np.max(np.abs(ym))) - db(bound))
    # Quiet speech right after a +24 dBFS burst, against the same speech after silence.
    q = quiet_speech(1.5)
    burst = peak_normalised(music(4712, 0.5), 24.0)
    a = np.concatenate([burst, q])
    b = np.concatenate([np.zeros_like(burst), q])
    ya, yb = run(model, np.stack([a, b]))
    ta, tb = teacher.run(np.stack([a, b]), p)
    s, e = len(burst) + int(0.1 * FS), len(burst) + int(0.3 * FS)
    after, normal = common.esr(ya[s:e], ta[s:e]), common.esr(yb[s:e], tb[s:e])
    return dict(worst_esr=max(esrs), worst_case=cases[int(np.argmax(esrs))][0], over_db=over,
                recovery=after, normal=normal)


def reset_figures(name, model, prog, p):
    silent = run(model, np.zeros(FS))
    through = chain.after_model(silent, name)
    n = int(0.1 * FS)
    x = music(4713, 1.0)
    m = chain.model_input(x * 10 ** ((-18.0 - loudness.lufs(x)) / 20))
    start = common.esr(run(model, m)[:n], teacher.run(m, p)[:n])
    return float(np.max(db(through))), float(np.max(db(silent))), start


def thd(y, f=1000.0):
    seg = y[-FS // 2:]
    spec = np.abs(np.fft.rfft(seg * 1.0))
    k = int(round(f * len(seg) / FS))
    h1 = spec[k]
    harm = [spec[k * h] for h in range(2, 11) if k * h < len(spec)]
    return float(np.sqrt(np.sum(np.square(harm))) / h1)


def thd_figures(model, p):
    t = np.arange(FS) / FS
    xs = np.stack([10 ** (lvl / 20) * np.sin(2 * np.pi * 1000.0 * t) for lvl in (-18.0, -6.0)])
    ym = run(model, xs)
    yt = teacher.run(xs, p)
    return [(thd(a), thd(b)) for a, b in zip(ym, yt)]


def static_curve(model, p):
    levels = np.arange(-60.0, 24.1, 3.0)
    t = np.arange(FS) / FS
    xs = np.stack([10 ** (lvl / 20) * np.sin(2 * np.pi * 1000.0 * t) for lvl in levels])
    ym, yt = run(model, xs), teacher.run(xs, p)
    f = lambda y: db(timing.fundamental(y, 48)[-1])  # noqa: E731
    return levels, np.array([f(y) for y in yt]), np.array([f(y) for y in ym])


def plot(name, model, p, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    levels, st, sm = static_curve(model, p)
    x, up, down = timing.step_signal(1000.0, -18.0, 6.0)
    gt = timing.gain_db(x, teacher.run(x, p), 48)
    gm = timing.gain_db(x, run(model, x), 48)
    tt = (np.arange(len(x)) - up) / FS * 1000
    fig, ax = plt.subplots(1, 2, figsize=(8.5, 3.0), dpi=72)
    ax[0].plot(levels, st, "k-", label="teacher")
    ax[0].plot(levels, sm, "r--", label="model")
    ax[0].set(xlabel="1 kHz input peak, dBFS (model input)", ylabel="output fundamental, dBFS",
              title=f"{name}: static curve")
    ax[0].grid(alpha=0.3)
    ax[0].legend(loc="upper left", fontsize=8)
    sel = slice(up - int(0.1 * FS), len(x))
    ax[1].plot(tt[sel], gt[sel], "k-", label="teacher")
    ax[1].plot(tt[sel], gm[sel], "r--", label="model")
    ax[1].axvline((down - up) / FS * 1000, color="0.6", lw=0.8)
    ax[1].set(xlabel="ms after the step (-18 -> +6 dBFS, back at 800 ms)", ylabel="gain, dB",
              title="1 kHz tone-burst gain")
    ax[1].grid(alpha=0.3)
    ax[1].legend(loc="lower right", fontsize=8)
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def evaluate(name, model, val_x, clip_x, prog):
    p = teacher.params(name)
    rows = pieces(val_x, 6)
    val_x = rows.reshape(-1)
    val_t = teacher.run(rows, p).reshape(-1)
    val_y = run(model, rows).reshape(-1)
    r = dict(name=name, esr=common.esr(val_y, val_t), bands=[e for e, _ in band_esr(val_x, val_y, val_t)])
    r["worst_band"] = float(np.nanmax(r["bands"]))
    r["timing"] = timing_figures(model, p)
    r["attack_dev"], r["release_dev"] = worst_deviation(r["timing"], "attack"), worst_deviation(r["timing"], "release")
    r["level_p95"], r["level_max"], r["loudness"], r["teacher_loudness"] = level_difference(name, model, prog)
    r["overload"] = overload(model, p)
    r["reset_chain_db"], r["reset_model_db"], r["start_esr"] = reset_figures(name, model, prog, p)
    r["thd"] = thd_figures(model, p)
    r["clip"] = common.esr(run(model, clip_x), teacher.run(clip_x, p))
    return r


def load(name, use_ck, run=None):
    model = common.ResidualLstm()
    if run:
        root = os.environ.get("KRS6X_TRAINING_CACHE", os.path.expanduser("~/.cache/krs6x-training"))
        model.load_state_dict(torch.load(os.path.join(root, run, "best.pt"))["model"])
    elif use_ck:
        b = export.best_checkpoint(name)
        if b is None:
            return None
        model.load_state_dict(b[1]["model"])
    else:
        common.load_document(model, common.resource_path(name))
    return model


def print_tables(results):
    print("| model | ESR pooled | < −30 | −30..−12 | −12..0 | > 0 | worst band | clip |")
    print("|---|---|---|---|---|---|---|---|")
    for r in results:
        print(f"| {r['name']} | {r['esr']:.4f} | " + " | ".join(f"{e:.4f}" for e in r["bands"]) +
              f" | {r['worst_band']:.4f} | {r['clip']:.4f} |")
    print()
    print("| model | attack worst dev | release worst dev | 20 ms level p95 / max dB | overload worst ESR | "
          "peak over teacher bound dB | ESR 100-300 ms after +24 dBFS / normal | reset peak through chain dBFS | "
          "first 100 ms ESR | loudness out − in LU (teacher) | THD −18 / −6 dBFS model (teacher) % |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for r in results:
        o = r["overload"]
        th = " / ".join(f"{m * 100:.3f} ({t * 100:.3f})" for m, t in r["thd"])
        print(f"| {r['name']} | {r['attack_dev'] * 100:.0f} % | {r['release_dev'] * 100:.0f} % | "
              f"{r['level_p95']:.2f} / {r['level_max']:.2f} | {o['worst_esr']:.4f} ({o['worst_case']}) | "
              f"{o['over_db']:+.2f} | {o['recovery']:.4f} / {o['normal']:.4f} | {r['reset_chain_db']:.1f} | "
              f"{r['start_esr']:.4f} | {r['loudness']:+.2f} ({r['teacher_loudness']:+.2f}) | {th} |")
    print()
    print("| model | " + " | ".join(f"{f:.0f} Hz {lo:.0f}→{hi:+.0f}" for f, lo, hi in timing.EVALUATION_STEPS) + " |")
    print("|---|" + "---|" * len(timing.EVALUATION_STEPS))
    for r in results:
        cells = []
        for row in r["timing"]:
            (ta, ma), (tr, mr) = row["attack"], row["release"]
            fm = lambda v: "–" if not np.isfinite(v) else f"{v:.0f}"  # noqa: E731
            cells.append(f"{fm(ta)}/{fm(ma)}, {fm(tr)}/{fm(mr)}")
        print(f"| {r['name']} | " + " | ".join(cells) + " |")


def main():
    torch.set_num_threads(1)
    torch.set_flush_denormal(True)
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    by_run = "--runs" in sys.argv
    # With --runs the arguments are run folders (STA_REL2_s21): the model is the part before "_s".
    runs = {a.rsplit("_s", 1)[0] + ("@" + a if by_run else ""): (a if by_run else None) for a in args}
    names = list(runs) or teacher.MODEL_NAMES
    use_ck = "--checkpoints" in sys.argv or by_run
    for n in teacher.OUTPUT_DB:
        if "--unity-output" in sys.argv or (not use_ck and n in common.DOCUMENTS_BEFORE_OUTPUT_GAIN):
            teacher.OUTPUT_DB[n] = 0.0
    val_x = material.load("val")
    clip_x = np.fromfile(os.path.join(common.REPO, "tests", "data", "models", "validation_input.f32"), "<f4")
    tag = "_ck" if use_ck else ""
    plots_dir = os.path.join(HERE, "plots", "checkpoints" if use_ck else "")
    os.makedirs(plots_dir, exist_ok=True)
    if "--tables" in sys.argv:  # from earlier --json runs (one process per model)
        results = []
        for key in names:
            run = runs.get(key)
            with open(os.path.join(material.cache_dir(), f"evaluation_{run or key}{'' if run else tag}.json")) as f:
                results.append(json.load(f))
        print_tables(results)
        return
    prog = loudness.typical_material(seed=78)
    results = []
    for key in names:
        name, run = key.split("@")[0], runs.get(key)
        model = load(name, use_ck, run)
        if model is None:
            continue
        if "--plots-only" in sys.argv:
            plot(name, model, teacher.params(name), os.path.join(plots_dir, f"{run or name}.png"))
            continue
        r = evaluate(name, model, val_x, clip_x, prog)
        if run:
            r["name"] = run
        results.append(r)
        if "--plots" in sys.argv:
            plot(name, model, teacher.params(name), os.path.join(plots_dir, f"{run or name}.png"))
        if "--json" in sys.argv:
            with open(os.path.join(material.cache_dir(), f"evaluation_{run or name}{'' if run else tag}.json"),
                      "w") as f:
                json.dump(r, f)
    if not results:
        return
    print_tables(results)
    print("band seconds of the held-out set: " + ", ".join(f"{s:.1f}" for s in
                                                         (x[1] for x in band_esr(val_x, val_x, val_x))))


if __name__ == "__main__":
    main()
