# Facts about the machine the tests run on (sourced by the run and test scripts).

# Debian's 32-bit Wine loader runs only where the kernel executes 32-bit programs;
# some virtual machines boot with that emulation switched off.
host_runs_32bit() { /usr/lib/wine/wine --version >/dev/null 2>&1; }
