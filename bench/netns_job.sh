#!/usr/bin/env bash
# One split device solve across two network namespaces of this machine, over
# real TCP between them (a veth pair), against the same solve in one process:
# the two CSVs must be the same bytes. Each namespace stands for a node: Open
# MPI starts its daemon in the other namespace through a launch agent instead
# of ssh, and its ranks talk over TCP only (--mca btl tcp,self).
# Needs root (ip netns, unshare --uts); it creates the namespaces vfi-node-a
# and vfi-node-b and removes them on exit. Not a test for that reason.
#   bench/netns_job.sh [PROGRAM] [RANKS_PER_NODE] [WORKERS_PER_RANK]
#   (default build-mpi/solution/vfi-solution, 2, 2)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="$(realpath "${1:-$here/build-mpi/solution/vfi-solution}")"
per_node="${2:-2}"
workers="${3:-2}"
[ "$(id -u)" -eq 0 ] || { echo "netns_job: needs root (network namespaces)" >&2; exit 1; }

dir=$(mktemp -d)
cleanup() {
  ip netns del vfi-node-a 2>/dev/null || true
  ip netns del vfi-node-b 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
ip netns add vfi-node-a
ip netns add vfi-node-b
ip link add vfi-veth-a type veth peer name vfi-veth-b
ip link set vfi-veth-a netns vfi-node-a
ip link set vfi-veth-b netns vfi-node-b
ip -n vfi-node-a addr add 10.223.0.1/24 dev vfi-veth-a
ip -n vfi-node-b addr add 10.223.0.2/24 dev vfi-veth-b
for ns in a b; do
  ip -n "vfi-node-$ns" link set lo up
  ip -n "vfi-node-$ns" link set "vfi-veth-$ns" up
done

# The launch agent: Open MPI calls it as ssh, "<agent> <host> <command>".
cat >"$dir/agent" <<'AGENT'
#!/bin/sh
while [ $# -gt 0 ]; do case "$1" in -*) shift;; *) break;; esac; done
host=$1; shift
case $host in 10.223.0.1) ns=vfi-node-a;; 10.223.0.2) ns=vfi-node-b;; *) echo "agent: unknown host $host" >&2; exit 1;; esac
exec ip netns exec "$ns" unshare --uts sh -c "hostname node-$host; $*"
AGENT
chmod +x "$dir/agent"
printf '10.223.0.1 slots=%s\n10.223.0.2 slots=%s\n' "$per_node" "$per_node" >"$dir/hosts"

export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
"$program" --solver device -o "$dir/alone.csv" >/dev/null
ip netns exec vfi-node-a unshare --uts sh -c "hostname node-10.223.0.1; exec mpirun --hostfile $dir/hosts \
  -n $((2 * per_node)) --bind-to none --mca plm_rsh_agent $dir/agent --mca btl tcp,self \
  --mca btl_tcp_if_include 10.223.0.0/24 --mca oob_tcp_if_include 10.223.0.0/24 -x VFI_DEVICE_WORKERS=$workers \
  sh -c 'echo \"rank \$OMPI_COMM_WORLD_RANK in \$(hostname)\" >&2; exec \"\$0\" \"\$@\"' \
  $program --solver device -o $dir/split.csv"
cmp "$dir/alone.csv" "$dir/split.csv"
echo "netns_job: $((2 * per_node)) ranks across two namespaces over TCP: the same bytes as one process"
ip -n vfi-node-a -s link show vfi-veth-a | awk '/TX:/ {getline; print "netns_job: bytes sent from node a over the veth: " $1}'
