#!/usr/bin/python3
"""Train one character: LSTM(1 -> 40) + Linear(40 -> 1), y = x + net(x), at 48 kHz.

Truncated backprop through time: random crops, a warm-up without loss, then chunks with the state
carried (detached) and one Adam step per chunk. Some crops of every batch instead start from the
zero state with silence (the state after a reset) and count from their first sample, and every
step adds a few one-chunk crops from the zero state (the onset after a reset). Loss: ESR +
pre-emphasised ESR (1 - 0.85 z^-1) + a small DC term + the mean log(1 + ESR) of short windows, each
against its own energy (floor -60 dBFS), so that quiet tails weigh as much as loud stretches. Gradient
clipping, learning rate halved on validation-ESR plateaus; the best checkpoint is kept by a score of
validation ESR, attack/release timing on tone-burst steps against the teacher's, and the output
from a reset state with silence in. Resumable: checkpoints live in ~/.cache/krs6x-training/<name>_s<seed>/
(KRS6X_TRAINING_CACHE overrides); without one, training starts from resources/<name>.json when it
exists, otherwise from PyTorch's default initialisation.

  nohup python3 train.py STA_REL3 --seed 1 --until 08:35 > log 2>&1 &
"""
import argparse
import datetime
import os
import time

import numpy as np
import torch

import common
import teacher
import timing


def parse_args():
    ap = argparse.ArgumentParser()
    ap.add_argument("name")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--until", help="stop at this UTC time, HH:MM")
    ap.add_argument("--minutes", type=float, default=60.0, help="training time when --until is not given")
    ap.add_argument("--batch", type=int, default=32)
    ap.add_argument("--warmup", type=int, default=12000, help="samples run before the loss counts")
    ap.add_argument("--chunk", type=int, default=4096)
    ap.add_argument("--chunks", type=int, default=12)
    ap.add_argument("--cold", type=int, default=5, help="crops per batch that start from the zero state")
    ap.add_argument("--onsets", type=int, default=4,
                    help="extra crops of one chunk from the zero state in every step (the start after a reset)")
    ap.add_argument("--onset-weight", type=float, default=0.25)
    ap.add_argument("--bias-lr-scale", type=float, default=1.0,
                    help="learning rate of the recurrent biases over the others' (kept by a resumed run)")
    ap.add_argument("--window", type=int, default=1024, help="samples per window of the quiet-weighted term")
    ap.add_argument("--window-weight", type=float, default=0.5)
    ap.add_argument("--lr", type=float, default=3e-3)
    ap.add_argument("--min-lr", type=float, default=2e-5)
    ap.add_argument("--set-lr", type=float, help="a resumed run continues at this rate instead of its own")
    ap.add_argument("--patience", type=int, default=4, help="validations without improvement before halving")
    ap.add_argument("--val-every", type=float, default=150.0, help="seconds of training between validations")
    ap.add_argument("--dc-weight", type=float, default=1.0)
    ap.add_argument("--fresh", action="store_true", help="ignore checkpoints and the committed document")
    ap.add_argument("--init-from", help="start a new run from another run's checkpoint (best.pt)")
    ap.add_argument("--scale-to-output-gain", action="store_true",
                    help="starting from a committed document trained without the teacher's output gain, "
                         "scale its output layer by that gain")
    ap.add_argument("--linear-unit", type=int, help="with --linear-path: this unit instead of the one picked")
    ap.add_argument("--linear-path", action="store_true",
                    help="starting from a committed document trained without the teacher's output gain: "
                         "the whole output times that gain, its least needed unit made a frozen linear path")
    return ap.parse_args()


def pre_emphasis(x):
    return x[:, 1:] - 0.85 * x[:, :-1]


WINDOW_FLOOR = 1e-6  # -60 dBFS mean square


def loss_fn(y, t, a):
    floor = y.numel() * WINDOW_FLOOR  # a batch of (nearly) silent crops must not divide by nothing
    energy = torch.sum(t * t) + floor
    esr = torch.sum((y - t) ** 2) / energy
    yp, tp = pre_emphasis(y), pre_emphasis(t)
    esr_p = torch.sum((yp - tp) ** 2) / (torch.sum(tp * tp) + floor)
    dc = torch.sum(torch.mean(y - t, dim=1) ** 2) * y.shape[1] / energy
    return esr + esr_p + a.dc_weight * dc + a.window_weight * windowed_loss(y, t, a.window)


def windowed_loss(y, t, w):
    """Mean over windows of log(1 + the window's ESR against its own energy, floor -60 dBFS): like
    the ESR for a close window; for one far off (a click in silence) it neither drowns the rest nor
    lets its own gradient vanish."""
    e = ((y - t) ** 2).reshape(y.shape[0], -1, w).sum(dim=2)
    p = (t * t).reshape(t.shape[0], -1, w).sum(dim=2)
    return torch.mean(torch.log1p(e / (p + w * WINDOW_FLOOR)))


def onset_crops(rng, x, count, length, p):
    """Crops from the zero state: up to 80 ms of silence (a quarter all silent), then material."""
    cx = np.zeros((count, length), np.float32)
    for i in range(count):
        quiet = length if rng.random() < 0.25 else int(rng.uniform(0.0, 0.08) * 48000)
        s = rng.integers(0, len(x) - length)
        cx[i, quiet:] = x[s:s + length - quiet]
    return torch.from_numpy(cx), torch.from_numpy(teacher.run(cx, p).astype(np.float32))


class Validator:
    """Validation ESR over the held-out set, cut into 30 segments run as one batch from zero state;
    attack/release on 1 kHz tone-burst steps against the teacher; the peak output from a reset state
    with 0.5 s of silence in. The score weighs them by what each must reach (ESR 0.01, timing
    within 20 %, silence below -60 dBFS)."""

    def __init__(self, name):
        x, t = common.targets(name, "val")
        seg = len(x) // 30
        self.x = torch.from_numpy(x[:seg * 30].reshape(30, seg, 1).copy())
        self.t = t[:seg * 30].reshape(30, seg)
        p = teacher.params(name)
        self.steps = []
        for f, lo, hi in timing.SELECTION_STEPS:
            sx, up, down = timing.step_signal(f, lo, hi)
            att, rel, _, _ = timing.measure(sx, teacher.run(sx, p), f, up, down)
            self.steps.append((f, up, down, att, rel))
        self.sx = torch.from_numpy(np.stack([timing.step_signal(f, lo, hi)[0] for f, lo, hi in
                                             timing.SELECTION_STEPS])).unsqueeze(-1)

    def short_set(self, count=16, length=48128):
        """Short held-out segments from across the set (inputs, targets) for quick comparisons."""
        rows = np.linspace(0, self.x.shape[0] - 1, count).round().astype(int)
        return self.x[rows, :length], self.t[rows, :length]

    def __call__(self, model):
        y = common.run_long(model, self.x)[..., 0].numpy()
        esr = common.esr(y, self.t)
        sy = common.run_long(model, self.sx)[..., 0].numpy()
        errs = []
        for i, (f, up, down, att, rel) in enumerate(self.steps):
            m_att, m_rel, _, _ = timing.measure(self.sx[i, :, 0].numpy(), sy[i], f, up, down)
            for tm, mm in ((att, m_att), (rel, m_rel)):
                if np.isfinite(tm):
                    errs.append(abs(np.log(mm / tm)) if np.isfinite(mm) and mm > 0 else np.log(3.0))
        timing_err = float(np.mean(errs)) if errs else 0.0
        with torch.no_grad():
            quiet, _ = model(torch.zeros(1, 24000, 1))
        click = 20 * np.log10(float(torch.max(torch.abs(quiet))) + 1e-12)
        score = esr / 0.01 + timing_err / 0.2 + max(0.0, click + 60.0) / 20.0
        return dict(score=score, esr=esr, timing=timing_err, click=click)


def main():
    a = parse_args()
    if (a.linear_path or a.scale_to_output_gain) and a.name not in common.DOCUMENTS_BEFORE_OUTPUT_GAIN:
        raise SystemExit(f"{a.name}: the committed document already plays at the output gain")
    torch.set_num_threads(1)
    torch.set_flush_denormal(True)
    torch.manual_seed(a.seed)
    rng = np.random.default_rng(a.seed + 12345)

    run_dir = os.path.join(os.environ.get("KRS6X_TRAINING_CACHE", os.path.expanduser("~/.cache/krs6x-training")),
                           f"{a.name}_s{a.seed}")
    os.makedirs(run_dir, exist_ok=True)
    last_path, best_path = os.path.join(run_dir, "last.pt"), os.path.join(run_dir, "best.pt")

    x_train, t_train = common.targets(a.name, "train")
    validate = Validator(a.name)
    p_teacher = teacher.params(a.name)

    model = common.ResidualLstm()
    st = dict(steps=0, crops=0, train_seconds=0.0, best=float("inf"), since_best=0, lr=a.lr,
              bias_lr_scale=a.bias_lr_scale)
    ck = torch.load(last_path) if os.path.exists(last_path) and not a.fresh else None
    if ck is not None:
        st = ck["state"]
    # The recurrent biases (the forget gates' among them set how long the state holds, i.e. the
    # release) may learn faster than the weights: Adam moves each parameter by about its rate.
    bias_scale = st.get("bias_lr_scale", 1.0)
    if bias_scale != 1.0:
        biases = [model.rec.bias_ih_l0, model.rec.bias_hh_l0]
        rest = [q for q in model.parameters() if all(q is not b for b in biases)]
        opt = torch.optim.Adam([dict(params=rest), dict(params=biases, lr_scale=bias_scale)], lr=a.lr)
    else:
        opt = torch.optim.Adam(model.parameters(), lr=a.lr)
    if ck is not None:
        model.load_state_dict(ck["model"])
        opt.load_state_dict(ck["opt"])
        print(f"resumed from {last_path}: {st}", flush=True)
    elif a.init_from:
        src = torch.load(a.init_from)
        model.load_state_dict(src["model"])
        st["train_seconds"] = src["train_seconds"]  # count the source run's training time too
        if "linear_unit" in src:
            st["linear_unit"] = src["linear_unit"]
        print(f"initialised from {a.init_from}", flush=True)
    elif os.path.exists(common.resource_path(a.name)) and not a.fresh and a.linear_path:
        common.load_document(model, common.resource_path(a.name))
        st["linear_unit"] = common.make_linear_path(model, 10 ** (teacher.OUTPUT_DB[a.name] / 20),
                                                    *validate.short_set(), units=a.linear_unit)
        print(f"initialised from {common.resource_path(a.name)} x {teacher.OUTPUT_DB[a.name]} dB, "
              f"unit {st['linear_unit']} the linear path", flush=True)
    elif os.path.exists(common.resource_path(a.name)) and not a.fresh:
        common.load_document(model, common.resource_path(a.name))
        scale = 10 ** (teacher.OUTPUT_DB[a.name] / 20) if a.scale_to_output_gain else 1.0
        with torch.no_grad():
            model.lin.weight.mul_(scale)
            model.lin.bias.mul_(scale)
        print(f"initialised from {common.resource_path(a.name)} (output layer x {scale:.3f})", flush=True)
    if "linear_unit" in st:
        common.freeze_linear_path(model, st["linear_unit"])
    if a.set_lr:
        st["lr"], st["since_best"] = a.set_lr, 0
    for g in opt.param_groups:
        g["lr"] = st["lr"] * g.get("lr_scale", 1.0)

    def save_best(v):
        torch.save(dict(model=model.state_dict(), val_esr=v["esr"], score=v["score"], timing=v["timing"],
                        click=v["click"], train_seconds=st["train_seconds"], steps=st["steps"],
                        **({"linear_unit": st["linear_unit"]} if "linear_unit" in st else {})), best_path)

    if st["best"] == float("inf"):
        v = validate(model)
        st["best"] = v["score"]
        print(f"initial val ESR {v['esr']:.5f} timing {v['timing']:.3f} click {v['click']:.1f} dBFS "
              f"score {v['score']:.3f}", flush=True)
        save_best(v)

    if a.until:
        hh, mm = map(int, a.until.split(":"))
        now = datetime.datetime.now(datetime.timezone.utc)
        end = now.replace(hour=hh, minute=mm, second=0, microsecond=0)
        if end <= now:  # a stop time past midnight
            end += datetime.timedelta(days=1)
        deadline = time.time() + max(0.0, (end - now).total_seconds())
    else:
        deadline = time.time() + a.minutes * 60

    span = a.chunk * a.chunks
    crop = a.warmup + span
    n = len(x_train)
    xt = torch.from_numpy(x_train)
    tt = torch.from_numpy(t_train)
    last_val = time.time()
    t_start_session = time.time()
    recent = []
    while time.time() < deadline:
        t0 = time.time()
        starts = rng.integers(0, n - crop, a.batch)
        xb = torch.stack([xt[s:s + crop] for s in starts]).unsqueeze(-1)
        tb = torch.stack([tt[s:s + crop] for s in starts])
        cold = np.arange(a.cold)
        if a.cold:
            # From the zero state: silence first (now and then all of it), then material.
            cx = np.zeros((a.cold, span), np.float32)
            for i, s in enumerate(starts[:a.cold]):
                quiet = span if rng.random() < 0.1 else int(rng.uniform(0.02, 0.8) * 48000)
                cx[i, quiet:] = x_train[s:s + span - quiet]
            xb[:a.cold, a.warmup:, 0] = torch.from_numpy(cx)
            tb[:a.cold, a.warmup:] = torch.from_numpy(teacher.run(cx, p_teacher).astype(np.float32))
        with torch.no_grad():
            _, state = model(xb[:, :a.warmup])
            state = tuple(s.clone() for s in state)
            for s in state:
                s[:, cold, :] = 0.0
        for c in range(a.chunks):
            lo = a.warmup + c * a.chunk
            y, state = model(xb[:, lo:lo + a.chunk], state)
            loss = loss_fn(y[..., 0], tb[:, lo:lo + a.chunk], a)
            if a.onsets:
                # Only the first chunk of a crop sees the zero state: every step also gets a few.
                ox, ot = onset_crops(rng, x_train, a.onsets, a.chunk, p_teacher)
                yo, _ = model(ox.unsqueeze(-1))
                loss = loss + a.onset_weight * windowed_loss(yo[..., 0], ot, a.window)
            opt.zero_grad()
            loss.backward()
            torch.nn.utils.clip_grad_norm_(model.parameters(), 1.0)
            opt.step()
            state = tuple(s.detach() for s in state)
            recent.append(loss.item())
            st["steps"] += 1
        st["crops"] += 1
        st["train_seconds"] += time.time() - t0
        if time.time() - last_val >= a.val_every or time.time() >= deadline:
            v = validate(model)
            last_val = time.time()
            improved = v["score"] < st["best"]
            if improved:
                st["best"] = v["score"]
                save_best(v)
            # The rate follows the validation ESR (what the loss optimises); the timing term of the
            # score swings too much between checks to time the decay by.
            if v["esr"] < st.get("best_esr", float("inf")):
                st["best_esr"], st["since_best"] = v["esr"], 0
            else:
                st["since_best"] += 1
                if st["since_best"] >= a.patience and st["lr"] > a.min_lr:
                    st["lr"] = max(a.min_lr, st["lr"] * 0.5)
                    st["since_best"] = 0
                    for g in opt.param_groups:
                        g["lr"] = st["lr"] * g.get("lr_scale", 1.0)
            torch.save(dict(model=model.state_dict(), opt=opt.state_dict(), state=st), last_path + ".tmp")
            os.replace(last_path + ".tmp", last_path)
            print(f"{datetime.datetime.utcnow():%H:%M:%S} steps {st['steps']} train {st['train_seconds'] / 60:.1f} min "
                  f"loss {np.mean(recent):.5f} val {v['esr']:.5f} timing {v['timing']:.3f} click {v['click']:.1f} "
                  f"score {v['score']:.3f} best {st['best']:.3f}{' *' if improved else ''} "
                  f"lr {st['lr']:.2e}", flush=True)
            recent = []
    print(f"done: best score {st['best']:.3f}, {st['train_seconds'] / 60:.1f} min of training "
          f"({(time.time() - t_start_session) / 60:.1f} min this session)", flush=True)


if __name__ == "__main__":
    main()
