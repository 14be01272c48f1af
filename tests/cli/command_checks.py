"""What the command-line test scripts share: a check that prints its line and remembers a failure, and
one run of carvisk with its exit status and both outputs."""
import subprocess

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def run(exe, *args, timeout=120):
    answer = subprocess.run([exe, *args], capture_output=True, text=True, timeout=timeout, check=False)
    return answer.returncode, answer.stdout, answer.stderr
