#!/usr/bin/env bash
# Runs workflow/Snakefile on a real single-node Slurm cluster that the test
# starts for this machine (munged, slurmctld and slurmd from Debian's
# packages, a slurm.conf of this host's cores and memory, every state, spool
# and log file in a temporary directory), through the workflow's Slurm
# profile (workflow/profiles/slurm), and checks:
#   1. the twenty merged result files are byte for byte those of one
#      "oligotally -chains K" run on this machine with the same seed;
#   2. a chain job cancelled with scancel while it runs leaves a checkpoint,
#      and running the workflow again resumes that chain and ends with the
#      same result files, byte for byte.
# The daemons run as the user who runs the test (root or not: the test has
# passed as nobody too) and are stopped at the end, whatever happens.
# Skipped (status 77)
# where the Slurm, munge or Snakemake commands are not installed
# (tools/install-deps.sh --tests installs them).
#
#   slurm_test.sh OLIGOTALLY_BINARY SOURCE_DIR
set -euo pipefail
bin=$1
src=$2

missing=()
for command in munged slurmctld slurmd sbatch scontrol scancel squeue sinfo snakemake; do
    command -v "$command" >/dev/null 2>&1 || missing+=("$command")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "skipped: not installed: ${missing[*]} (Debian: munge slurmctld slurmd slurm-client snakemake)"
    exit 77
fi

say() { echo "== $(date -u +%H:%M:%S) $*"; }

# Short paths: munge's socket path must fit a socket address.
tmp=$(mktemp -d /tmp/oligotally-slurm.XXXXXX)
chmod 755 "$tmp"
pids=()
daemon_names=()
stop_daemons() {
    local status=$?
    set +e
    if [ -n "${SLURM_CONF:-}" ] && [ -e "$SLURM_CONF" ]; then
        scancel --user "$(id -un)" >/dev/null 2>&1
    fi
    local k
    for ((k = ${#pids[@]} - 1; k >= 0; k--)); do
        if kill "${pids[k]}" 2>/dev/null; then
            wait "${pids[k]}" 2>/dev/null
            say "stopped ${daemon_names[k]} (pid ${pids[k]})"
        fi
    done
    if [ "$status" -ne 0 ]; then
        for log in "$tmp"/log/*.log "$tmp"/work/*.log "$tmp"/work/cluster/*.log; do
            [ -e "$log" ] && { echo "---- $log (last lines)"; tail -n 30 "$log"; }
        done
    fi
    rm -rf "$tmp"
    exit "$status"
}
trap stop_daemons EXIT
trap 'exit 1' INT TERM HUP

user=$(id -un)
mkdir -p "$tmp/munge" "$tmp/state" "$tmp/spool" "$tmp/log" "$tmp/work"
chmod 700 "$tmp/munge"

# munge: a key of our own, its socket in the temporary directory.
dd if=/dev/urandom of="$tmp/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$tmp/munge/munge.key"
munge_socket=$tmp/munge/socket
munged --foreground --force --key-file="$tmp/munge/munge.key" --socket="$munge_socket" \
    --pid-file="$tmp/munge/munged.pid" --seed-file="$tmp/munge/seed" \
    --log-file="$tmp/log/munged.log" >"$tmp/log/munged.out" 2>&1 &
pids+=($!)
daemon_names+=(munged)
say "started munged (pid $!)"
# Each daemon is waited for until it is ready or has ended, never for a
# time that a slow machine could exceed.
alive() {  # alive: every daemon started so far still runs
    local pid
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null || return 1; done
}
until [ -S "$munge_socket" ]; do alive || { echo "munged ended before its socket was there"; exit 1; }; sleep 0.1; done

# Two free TCP ports on the loopback address for the controller and the node.
read -r ctld_port slurmd_port < <(/usr/bin/python3 - <<'END'
import socket
socks = [socket.socket() for _ in range(2)]
for s in socks:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in socks))
END
)

# This host as the one node: slurmd -C prints its cores, sockets and memory.
node=$(hostname -s)
node_line=$(slurmd -C | sed -n 's/^NodeName=[^ ]* //p' | sed 's/ *UpTime=.*//')
[ -n "$node_line" ] || { echo "slurmd -C printed no node line"; exit 1; }
export SLURM_CONF=$tmp/slurm.conf
: >"$tmp/plugstack.conf"
cat >"$SLURM_CONF" <<END
ClusterName=oligotally-test
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$munge_socket
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/slurmctld.pid
SlurmdPidFile=$tmp/slurmd.pid
SlurmctldLogFile=$tmp/log/slurmctld.log
SlurmdLogFile=$tmp/log/slurmd.log
PlugStackConfig=$tmp/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
ReturnToService=2
MinJobAge=3600
KillWait=30
SlurmctldTimeout=30
SlurmdTimeout=60
NodeName=$node NodeAddr=127.0.0.1 $node_line State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
END
say "slurm.conf: NodeName=$node $node_line, ports $ctld_port and $slurmd_port"

slurmctld -D -i -f "$SLURM_CONF" >"$tmp/log/slurmctld.out" 2>&1 &
pids+=($!)
daemon_names+=(slurmctld)
say "started slurmctld (pid $!)"
slurmd -D -N "$node" -f "$SLURM_CONF" >"$tmp/log/slurmd.out" 2>&1 &
pids+=($!)
daemon_names+=(slurmd)
say "started slurmd (pid $!)"
while :; do
    state=$(sinfo -h -n "$node" -o %T 2>/dev/null || true)
    case $state in idle* | mixed* | allocated*) break ;; esac
    alive || { echo "a daemon ended before the node came up: '$state'"; exit 1; }
    sleep 0.5
done
say "node $node is $state"

# The run: K chains of the bundled example.
cd "$tmp/work"
cp "$src/examples/example_exons.fa" exons.fa
cp "$src/examples/human.cu" human.cu
K=3
run=(-i exons.fa -cuf human.cu -s 4 -r 24 -rs 2 -rc 0 -seed 4321 -lo 1)
cat >config.yaml <<END
oligotally: $bin
exons: exons.fa
codon_usage: human.cu
out: cluster/run
word_length: 4
genomes: 24
rounds: 2
reverse_complement: 0
long_layout: 1
chains: $K
seed: 4321
checkpoint_every: 1
chain_mem_mb: 200
chain_runtime_min: 10
merge_mem_mb: 200
merge_runtime_min: 5
END
mkdir one
"$bin" "${run[@]}" -chains "$K" -f one/run >one/log
results=()
for b in 0 1 2 3; do for c in 0 1 2 3 4; do results+=("run_RESULTS_4_RNA_CODE_${b}_$c"); done; done

compare_results() {  # compare_results DIR: DIR's result files against one/
    local name status=0
    for name in "${results[@]}"; do
        cmp "$1/$name" "one/$name" || status=1
    done
    return $status
}

workflow() {  # workflow LOG: the workflow through the Slurm profile
    snakemake -s "$src/workflow/Snakefile" --configfile config.yaml \
        --profile "$src/workflow/profiles/slurm" --jobs 10 >"$1" 2>&1
}

# 1. The whole workflow on the cluster.
say "workflow on the cluster"
if ! workflow first.log; then cat first.log; exit 1; fi
grep -E "Submitted (batch )?job .* with external jobid" first.log | sed 's/^/   /'
compare_results cluster || { echo "FAIL: the cluster's result files differ from -chains $K"; exit 1; }
say "the cluster's result files are those of -chains $K, byte for byte"

# 2. Cancel chain 1 while it runs, then run the workflow again. The chain
# jobs of this second workflow stop themselves after their first genome
# (OLIGOTALLY_TEST_PAUSE_AFTER, which sbatch hands on to the jobs), so that
# chain 1 is cancelled in the middle of its work however fast it runs: once
# chain 1 has stopped there it is cancelled, and once the cancel's SIGTERM
# waits on it, it goes on (SIGCONT) to meet it; every other chain goes on
# as soon as it has stopped.
rm -rf cluster .snakemake
say "workflow again, chain 1 to be cancelled"
OLIGOTALLY_TEST_PAUSE_AFTER=1 workflow second.log &
snakemake_pid=$!
ckpt=cluster/run.chain1.ckpt
work=$(pwd -P)
paused_chains() {  # "PID CHAIN" of each chain process of this workflow stopped at its pause
    local pid chain
    for pid in $(pgrep -x oligotally || true); do
        [ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" = "$work" ] || continue
        [ "$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1)" = T ] || continue
        chain=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | sed -n 's/.* -chain \([0-9]*\) .*/\1/p') || continue
        echo "$pid $chain"
    done
}
term_pending() {  # term_pending PID: a SIGTERM waits on the process
    local mask
    mask=$(sed -n 's/^ShdPnd:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null) || return 1
    [ -n "$mask" ] && (( (16#$mask >> 14) & 1 ))
}
chain1_job() {  # the Slurm job of chain 1: its batch script names the chain's part file
    local id
    for id in $(squeue -h -u "$user" -o '%i' 2>/dev/null); do
        if scontrol write batch_script "$id" - 2>/dev/null | grep -q 'run\.chain1\.part'; then
            echo "$id"
            return
        fi
    done
}
job=
while kill -0 "$snakemake_pid" 2>/dev/null; do
    while read -r pid chain; do
        if [ "$chain" = 1 ]; then
            if [ -z "$job" ]; then
                [ -s "$ckpt" ] || continue
                job=$(chain1_job)
                [ -n "$job" ] || continue
                scancel "$job"
                say "scancel $job (chain 1, stopped at its first genome, pid $pid)"
            fi
            term_pending "$pid" || continue
        fi
        kill -CONT "$pid" 2>/dev/null || true
    done < <(paused_chains)
    sleep 0.1
done
if [ -z "$job" ]; then
    wait "$snakemake_pid" || true
    cat second.log
    echo "FAIL: chain 1 was never seen stopped with a checkpoint"
    exit 1
fi
if wait "$snakemake_pid"; then
    cat second.log
    echo "FAIL: the workflow ended well although chain 1 was cancelled"
    exit 1
fi
[ -e "$ckpt" ] || { cat cluster/run.chain1.log; echo "FAIL: the cancelled chain left no checkpoint"; exit 1; }
[ ! -e cluster/run.chain1.part ] || { echo "FAIL: the cancelled chain wrote its part file"; exit 1; }
grep -E "^Stopped by SIGTERM" cluster/run.chain1.log | sed 's/^/   /'
say "chain 1 stopped and left $ckpt; the workflow again"
if ! workflow third.log; then cat third.log; exit 1; fi
grep -E "Submitted (batch )?job .* with external jobid" third.log | sed 's/^/   /'
grep -q "^Resuming from checkpoint" cluster/run.chain1.log ||
    { cat cluster/run.chain1.log; echo "FAIL: chain 1 did not resume from its checkpoint"; exit 1; }
grep -E "^Resuming from checkpoint" cluster/run.chain1.log | sed 's/^/   /'
[ ! -e "$ckpt" ] || { echo "FAIL: a checkpoint is still there after the merge"; exit 1; }
compare_results cluster || { echo "FAIL: the resumed run's result files differ from -chains $K"; exit 1; }
say "the resumed run's result files are those of -chains $K, byte for byte"
