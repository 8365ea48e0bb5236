#!/bin/sh
# Snakemake's cluster status command for Slurm: prints success, running or
# failed for the job id given. Asks the controller first (scontrol knows a
# job until MinJobAge after its end), then the accounting (sacct), where the
# cluster keeps it.
id=$1
if out=$(scontrol show job -o "$id" 2>&1); then
    state=$(printf '%s\n' "$out" | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p' | head -n 1)
elif printf '%s\n' "$out" | grep -q -i 'invalid job id'; then
    state=$(sacct -j "$id" -X -n -P -o State 2>/dev/null | head -n 1 | cut -d ' ' -f 1)
    [ -n "$state" ] || state=UNKNOWN_JOB
else
    # The controller did not answer (restarting, busy): ask again later.
    echo running
    exit 0
fi
case $state in
    COMPLETED) echo success ;;
    PENDING | CONFIGURING | RUNNING | COMPLETING | SUSPENDED | REQUEUED | REQUEUE_FED | \
        REQUEUE_HOLD | RESIZING | SIGNALING | STAGE_OUT | STOPPED | RESV_DEL_HOLD | "")
        echo running ;;
    *) echo failed ;;
esac
