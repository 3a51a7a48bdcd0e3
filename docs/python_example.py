"""Solve the growth model from Python, plot the policy and the stationary
distribution, and sweep the discount factor over 16 points.

    python3 docs/python_example.py [--nk 2048] [--out docs]

writes python-example.png (policy and distribution) and
python-example-sweep.png (mean capital against beta) into --out.
"""

import argparse
import pathlib

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import vfi  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--nk", type=int, default=2048)
parser.add_argument("--out", type=pathlib.Path, default=pathlib.Path("."))
args = parser.parse_args()

model = vfi.Model(nk=args.nk, eta=2.0)
result = model.solve()  # the device solver, on every core
analysis = vfi.analyse(result)
print(result)
print(f"stationary mean capital {analysis.moments['k']['mean']:.6g}, sd {analysis.moments['k']['sd']:.4g}")

figure, (policy, distribution) = plt.subplots(1, 2, figsize=(10, 4))
for j, z in enumerate(result.z_grid):
    # k' - k: the policy itself lies too close to the diagonal to read.
    policy.plot(result.k_grid, result.k_next[:, j] - result.k_grid, label=f"z = {z:.3f}")
    distribution.plot(result.k_grid, analysis.distribution[:, j], label=f"z = {z:.3f}")
policy.axhline(0.0, color="k", linestyle=":", linewidth=0.8)
policy.set(xlabel="capital k", ylabel="k' - k", title="policy: next capital less capital")
distribution.set(xlabel="capital k", ylabel="mass", title="stationary distribution")
policy.legend()
figure.tight_layout()
figure.savefig(args.out / "python-example.png", dpi=100)

# Sixteen discount factors on the sweep engine; each row of the table is a solve.
betas = np.linspace(0.95, 0.99, 16)
sweep = vfi.solve_many([model.replace(beta=b) for b in betas])
means = [vfi.analyse(r).moments["k"]["mean"] for r in sweep]
print(f"{len(sweep)} solves, {int(sweep.table['converged'].sum())} converged, steps {sweep.table['num_iter'].min()}"
      f" to {sweep.table['num_iter'].max()}")
figure, axis = plt.subplots(figsize=(5, 4))
axis.plot(sweep.table["beta"], means, "o-")
axis.set(xlabel="discount factor beta", ylabel="stationary mean capital", title="a sweep of beta")
figure.tight_layout()
figure.savefig(args.out / "python-example-sweep.png", dpi=100)
