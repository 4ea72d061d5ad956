# Shared by the bench scripts (sourced): what a running process has used, from /proc.

# CPU used so far by a process (clock ticks, user + system, its reaped children included)
# into the variable named $2; left alone when the process is gone. The fields after the
# command name (which may hold blanks) start with the state.
cpu_of() {
    local stat fields
    read -r stat 2>/dev/null < "/proc/$1/stat" || return 0
    read -r -a fields <<< "${stat##*) }"
    printf -v "$2" '%d' $((fields[11] + fields[12] + fields[13] + fields[14]))
}

# A memory figure of a process in kB: memory_kb PID VmRSS|VmHWM.
memory_kb() { awk -v k="$2" '$1 == k":" {print $2}' "/proc/$1/status" 2>/dev/null; }
