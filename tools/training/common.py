"""Shared pieces: the network, the teacher targets (cached), loading a model document."""
import hashlib
import json
import os

import numpy as np
import torch

import material
import teacher

HIDDEN = 40
REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


class ResidualLstm(torch.nn.Module):
    """LSTM(1 -> 40) + Linear(40 -> 1), output = input + network output."""

    def __init__(self):
        super().__init__()
        self.rec = torch.nn.LSTM(1, HIDDEN, batch_first=True)
        self.lin = torch.nn.Linear(HIDDEN, 1)

    def forward(self, x, state=None):
        h, state = self.rec(x, state)
        return x + self.lin(h), state


def run_long(model, x, chunk=4800):
    """Run (B, T, 1) through the model from zero state in chunks (one call over T would allocate B*T*160)."""
    outs = []
    state = None
    with torch.no_grad():
        for i in range(0, x.shape[1], chunk):
            y, state = model(x[:, i:i + chunk], state)
            outs.append(y)
    return torch.cat(outs, dim=1)


def targets(name, kind):
    """Teacher output for the training or validation material, cached by code hash."""
    x = material.load(kind)
    code = b"".join(open(os.path.join(os.path.dirname(__file__), f), "rb").read()
                    for f in ("teacher.py", "material.py"))
    tag = hashlib.sha1(code).hexdigest()[:10]
    path = os.path.join(material.cache_dir(), f"target_{name}_{kind}_{tag}.npy")
    if os.path.exists(path):
        return x, np.load(path)
    y = teacher.run(x, teacher.params(name)).astype(np.float32)
    np.save(path + ".tmp.npy", y)
    os.replace(path + ".tmp.npy", path)
    return x, y


def resource_path(name):
    return os.path.join(REPO, "resources", f"{name}.json")


def load_document(model, path):
    """Fill the model's weights from a model document (the form export.py writes)."""
    with open(path) as f:
        doc = json.load(f)
    sd = doc["state_dict"]
    with torch.no_grad():
        model.rec.weight_ih_l0.copy_(torch.tensor(sd["rec.weight_ih_l0"], dtype=torch.float32))
        model.rec.weight_hh_l0.copy_(torch.tensor(sd["rec.weight_hh_l0"], dtype=torch.float32))
        model.rec.bias_ih_l0.copy_(torch.tensor(sd["rec.bias_ih_l0"], dtype=torch.float32))
        model.rec.bias_hh_l0.copy_(torch.tensor(sd["rec.bias_hh_l0"], dtype=torch.float32))
        model.lin.weight.copy_(torch.tensor(sd["lin.weight"], dtype=torch.float32))
        model.lin.bias.copy_(torch.tensor(sd["lin.bias"], dtype=torch.float32))


def esr(y, t):
    y = np.asarray(y, dtype=np.float64)
    t = np.asarray(t, dtype=np.float64)
    return float(np.sum((y - t) ** 2) / (np.sum(t * t) + 1e-30))
