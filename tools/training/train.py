#!/usr/bin/python3
"""Train one character: LSTM(1 -> 40) + Linear(40 -> 1), y = x + net(x), at 48 kHz.

Truncated backprop through time: random crops, a warm-up without loss, then chunks with the state
carried (detached) and one Adam step per chunk. Loss: ESR + pre-emphasised ESR (1 - 0.85 z^-1) +
a small DC term. Gradient clipping, learning rate halved on validation plateaus, best checkpoint
kept by validation ESR. Resumable: checkpoints live in ~/.cache/krs6x-training/<name>_s<seed>/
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
import export


def parse_args():
    ap = argparse.ArgumentParser()
    ap.add_argument("name")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--until", help="stop at this UTC time, HH:MM")
    ap.add_argument("--minutes", type=float, default=60.0, help="training time when --until is not given")
    ap.add_argument("--batch", type=int, default=32)
    ap.add_argument("--warmup", type=int, default=12000, help="samples run before the loss counts")
    ap.add_argument("--chunk", type=int, default=2048)
    ap.add_argument("--chunks", type=int, default=22)
    ap.add_argument("--lr", type=float, default=3e-3)
    ap.add_argument("--min-lr", type=float, default=2e-5)
    ap.add_argument("--patience", type=int, default=4, help="validations without improvement before halving")
    ap.add_argument("--val-every", type=float, default=150.0, help="seconds of training between validations")
    ap.add_argument("--dc-weight", type=float, default=1.0)
    ap.add_argument("--fresh", action="store_true", help="ignore checkpoints and the committed document")
    ap.add_argument("--init-from", help="start a new run from another run's checkpoint (best.pt)")
    return ap.parse_args()


def pre_emphasis(x):
    return x[:, 1:] - 0.85 * x[:, :-1]


def loss_fn(y, t, dc_weight):
    energy = torch.sum(t * t) + 1e-10
    esr = torch.sum((y - t) ** 2) / energy
    yp, tp = pre_emphasis(y), pre_emphasis(t)
    esr_p = torch.sum((yp - tp) ** 2) / (torch.sum(tp * tp) + 1e-10)
    dc = torch.sum(torch.mean(y - t, dim=1) ** 2) * y.shape[1] / energy
    return esr + esr_p + dc_weight * dc


class Validator:
    """Validation ESR over the held-out set, cut into 30 segments run as one batch from zero state."""

    def __init__(self, name):
        x, t = common.targets(name, "val")
        seg = len(x) // 30
        self.x = torch.from_numpy(x[:seg * 30].reshape(30, seg, 1).copy())
        self.t = t[:seg * 30].reshape(30, seg)

    def __call__(self, model):
        y = common.run_long(model, self.x)[..., 0].numpy()
        return common.esr(y, self.t)


def main():
    a = parse_args()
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

    model = common.ResidualLstm()
    opt = torch.optim.Adam(model.parameters(), lr=a.lr)
    st = dict(steps=0, crops=0, train_seconds=0.0, best=float("inf"), since_best=0, lr=a.lr)
    if os.path.exists(last_path) and not a.fresh:
        ck = torch.load(last_path)
        model.load_state_dict(ck["model"])
        opt.load_state_dict(ck["opt"])
        st = ck["state"]
        print(f"resumed from {last_path}: {st}", flush=True)
    elif a.init_from:
        src = torch.load(a.init_from)
        model.load_state_dict(src["model"])
        st["train_seconds"] = src["train_seconds"]  # count the source run's training time too
        print(f"initialised from {a.init_from}", flush=True)
    elif os.path.exists(common.resource_path(a.name)) and not a.fresh:
        common.load_document(model, common.resource_path(a.name))
        print(f"initialised from {common.resource_path(a.name)}", flush=True)
    for g in opt.param_groups:
        g["lr"] = st["lr"]

    if st["best"] == float("inf"):
        st["best"] = validate(model)
        print(f"initial val ESR {st['best']:.5f}", flush=True)
        torch.save(dict(model=model.state_dict(), val_esr=st["best"], train_seconds=st["train_seconds"],
                        steps=st["steps"]), best_path)

    if a.until:
        hh, mm = map(int, a.until.split(":"))
        now = datetime.datetime.now(datetime.timezone.utc)
        end = now.replace(hour=hh, minute=mm, second=0, microsecond=0)
        deadline = time.time() + max(0.0, (end - now).total_seconds())
    else:
        deadline = time.time() + a.minutes * 60

    crop = a.warmup + a.chunk * a.chunks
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
        with torch.no_grad():
            _, state = model(xb[:, :a.warmup])
        for c in range(a.chunks):
            lo = a.warmup + c * a.chunk
            y, state = model(xb[:, lo:lo + a.chunk], state)
            loss = loss_fn(y[..., 0], tb[:, lo:lo + a.chunk], a.dc_weight)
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
            improved = v < st["best"]
            if improved:
                st["best"], st["since_best"] = v, 0
                torch.save(dict(model=model.state_dict(), val_esr=v, train_seconds=st["train_seconds"],
                                steps=st["steps"]), best_path)
            else:
                st["since_best"] += 1
                if st["since_best"] >= a.patience and st["lr"] > a.min_lr:
                    st["lr"] = max(a.min_lr, st["lr"] * 0.5)
                    st["since_best"] = 0
                    for g in opt.param_groups:
                        g["lr"] = st["lr"]
            torch.save(dict(model=model.state_dict(), opt=opt.state_dict(), state=st), last_path + ".tmp")
            os.replace(last_path + ".tmp", last_path)
            print(f"{datetime.datetime.utcnow():%H:%M:%S} steps {st['steps']} train {st['train_seconds'] / 60:.1f} min "
                  f"loss {np.mean(recent):.5f} val {v:.5f} best {st['best']:.5f}{' *' if improved else ''} "
                  f"lr {st['lr']:.2e}", flush=True)
            recent = []
    print(f"done: best val ESR {st['best']:.5f}, {st['train_seconds'] / 60:.1f} min of training "
          f"({(time.time() - t_start_session) / 60:.1f} min this session)", flush=True)


if __name__ == "__main__":
    main()
