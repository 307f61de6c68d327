# The daemons of the scale-out check, each started as this check's own
# process with its configuration, keys, state and logs in one folder, and
# stopped by its process id. Sourced by .ci/checks/65-scale-out.sh.
#
#   start_munge DIR     munged as the munge user, its own key and socket
#   start_slurm DIR     slurmctld and slurmd: a one-node cluster (needs munge)
#   start_sshd DIR      sshd on a free port of 127.0.0.1, throwaway keys
#   stop_services       stops what was started, last first; Slurm's jobs first
#
# Each start waits, by bounded polling, until the daemon answers. After
# start_slurm, SLURM_CONF names the cluster for sbatch, squeue and scancel;
# after start_sshd, SSH_CLIENT_OPTIONS holds the client's options, SSH_CLIENT
# names a program that runs ssh with them (for PARALLEL_SSH, which parallel
# runs as one program when it starts an ssh master), and SSHD_PORT is the port.

service_names=()
service_pids=()
service_logs=()

# A TCP port of 127.0.0.1 that nothing listens on now.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Runs COMMAND... every 0.1 s until it succeeds; fails after SECONDS seconds.
wait_until() {
  local seconds="$1" what="$2"
  shift 2
  local tries=$((seconds * 10))
  until "$@" > /dev/null 2>&1; do
    tries=$((tries - 1))
    if [ "$tries" -le 0 ]; then
      echo "$what: not ready after $seconds s"
      return 1
    fi
    sleep 0.1
  done
}

# Records the process just started in the background.
started() {
  service_names+=("$1")
  service_pids+=("$2")
  service_logs+=("$3")
  echo "$1 started (process $2)"
}

# Fails when the named service's process has ended (so a wait stops early).
alive() { kill -0 "$1" 2> /dev/null; }

start_munge() {
  local dir="$1/munge"
  # munged refuses a socket folder that other users cannot reach, and runs as
  # the munge user: the folder is the munge user's, readable by all.
  mkdir -p "$dir"
  chown munge:munge "$dir"
  chmod 755 "$dir"
  setpriv --reuid=munge --regid=munge --init-groups mungekey --create --keyfile="$dir/munge.key"
  MUNGE_SOCKET="$dir/munge.socket"
  setpriv --reuid=munge --regid=munge --init-groups munged --foreground --socket="$MUNGE_SOCKET" \
    --key-file="$dir/munge.key" --log-file="$dir/munged.log" --pid-file="$dir/munged.pid" \
    --seed-file="$dir/munged.seed" > "$dir/munged.out" 2>&1 &
  started munged $! "$dir/munged.out"
  wait_until 10 munged munge_answers "$!"
}

munge_answers() {
  alive "$1" && munge -n -S "$MUNGE_SOCKET" | unmunge -S "$MUNGE_SOCKET"
}

start_slurm() {
  local dir="$1/slurm"
  mkdir -p "$dir/state" "$dir/spool"
  local controller_port daemon_port
  controller_port=$(free_port)
  daemon_port=$(free_port)
  while [ "$daemon_port" = "$controller_port" ]; do daemon_port=$(free_port); done
  # select/cons_tres with CR_Core gives each task its own CPUs, so that tasks
  # of one CPU each run side by side; task/affinity binds a task to them (nproc
  # shows them). Without accounting, `sbatch --wait` reads the tasks' exit
  # codes from the controller's job records, which it drops MinJobAge seconds
  # after a task ends: the default, 300, outlasts every array of this check.
  cat > "$dir/slurm.conf" <<EOF
ClusterName=scaleout
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$daemon_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$MUNGE_SOCKET
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ProctrackType=proctrack/linuxproc
TaskPlugin=task/affinity
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
MailProg=/bin/true
ReturnToService=2
MinJobAge=300
SchedulerParameters=sched_interval=1
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$(nproc) RealMemory=1000 State=UNKNOWN
PartitionName=batch Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF
  export SLURM_CONF="$dir/slurm.conf"
  slurmctld -D -f "$SLURM_CONF" > "$dir/slurmctld.out" 2>&1 &
  started slurmctld $! "$dir/slurmctld.log"
  wait_until 30 slurmctld controller_answers $!
  slurmd -D -N localhost -f "$SLURM_CONF" > "$dir/slurmd.out" 2>&1 &
  started slurmd $! "$dir/slurmd.log"
  wait_until 30 "slurmd (node idle)" node_idle $!
}

controller_answers() { alive "$1" && scontrol ping | grep -q 'is UP'; }
node_idle() { alive "$1" && [ "$(sinfo -h -n localhost -o %t)" = idle ]; }

start_sshd() {
  local dir="$1/ssh"
  mkdir -p "$dir"
  ssh-keygen -q -t ed25519 -N '' -f "$dir/host_key"
  ssh-keygen -q -t ed25519 -N '' -f "$dir/user_key"
  cp "$dir/user_key.pub" "$dir/authorized_keys"
  SSHD_PORT=$(free_port)
  # StrictModes no: the keys live in a temporary folder. HOME: the sessions'
  # own, so that no login script of this machine's user runs in them.
  mkdir -p "$dir/home"
  cat > "$dir/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $SSHD_PORT
HostKey $dir/host_key
AuthorizedKeysFile $dir/authorized_keys
PidFile $dir/sshd.pid
StrictModes no
UsePAM no
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
SetEnv HOME=$dir/home
MaxStartups 100:30:200
MaxSessions 100
EOF
  # sshd's privilege separation folder, which the package's service makes.
  mkdir -p /run/sshd
  /usr/sbin/sshd -D -e -f "$dir/sshd_config" > "$dir/sshd.log" 2>&1 &
  started sshd $! "$dir/sshd.log"
  SSH_CLIENT_OPTIONS="-p $SSHD_PORT -i $dir/user_key -o UserKnownHostsFile=/dev/null -o StrictHostKeyChecking=no -o BatchMode=yes -o LogLevel=ERROR"
  SSH_CLIENT=$dir/ssh
  printf '#!/bin/sh\nexec ssh %s "$@"\n' "$SSH_CLIENT_OPTIONS" > "$SSH_CLIENT"
  chmod 755 "$SSH_CLIENT"
  wait_until 10 sshd ssh_answers $!
}

ssh_answers() { alive "$1" && ssh $SSH_CLIENT_OPTIONS 127.0.0.1 true; }

# Cancels this cluster's jobs and waits for their processes to end.
cancel_jobs() {
  local jobs
  jobs=$(squeue -h -o %A 2> /dev/null) || return 0
  [ -n "$jobs" ] || return 0
  echo "cancelling jobs still in the queue: $(echo $jobs)"
  scancel $jobs 2> /dev/null || true
  wait_until 30 "the cancelled jobs" queue_empty || true
}

queue_empty() { [ -z "$(squeue -h -o %A)" ]; }

# Stops every service started, last first, by its process id: SIGTERM, then
# SIGKILL for one that is still there after 10 s.
stop_services() {
  if [ -n "${SLURM_CONF:-}" ] && [ ${#service_pids[@]} -gt 0 ]; then cancel_jobs; fi
  local i pid tries
  for ((i = ${#service_pids[@]} - 1; i >= 0; i--)); do
    pid=${service_pids[i]}
    # sshd serves each connection in a child of its own, which outlives it.
    if [ "${service_names[i]}" = sshd ]; then
      kill -TERM $(ps -o pid= --ppid "$pid") 2> /dev/null || true
    fi
    kill -TERM "$pid" 2> /dev/null || continue
    tries=100
    while kill -0 "$pid" 2> /dev/null && [ "$tries" -gt 0 ]; do sleep 0.1; tries=$((tries - 1)); done
    if kill -0 "$pid" 2> /dev/null; then
      echo "${service_names[i]} (process $pid) did not stop on SIGTERM: SIGKILL"
      kill -KILL "$pid" 2> /dev/null || true
    fi
    wait "$pid" 2> /dev/null || true
    echo "${service_names[i]} stopped (process $pid)"
  done
  service_pids=()
}

# The last lines of every service's log, for a check that failed.
print_service_logs() {
  local i
  for i in "${!service_logs[@]}"; do
    [ -f "${service_logs[i]}" ] || continue
    echo "--- ${service_names[i]}: ${service_logs[i]} (last 20 lines)"
    tail -n 20 "${service_logs[i]}"
  done
}
