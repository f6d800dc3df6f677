"""A serial line for device tests: a socat pty pair, one end linked as a COM port of the
build's Wine prefix, the other end for a device simulator.

    with SerialLine("COM5") as line:
        reader = Act350Reader(line.device_end)   # the simulator's end
        ...                                      # Windows code opens COM5
        line.wine_settings()                     # what the Windows side set (baud, ...)

socat is started for this line only and ended by its process id when the line closes;
the COM link is removed again.
"""
import os
import subprocess
import termios
import threading

from wine_prefix import wine_prefix

# Speed constants of termios, by value, for reading back what the Windows side set.
_SPEEDS = {getattr(termios, f"B{b}"): b for b in
           (50, 75, 110, 134, 150, 200, 300, 600, 1200, 1800, 2400, 4800, 9600, 19200, 38400, 57600, 115200)}


class SerialLine:
    def __init__(self, com="COM5"):
        self.com = com
        self.wine_end = None
        self.device_end = None
        self._socat = None
        self._link = os.path.join(wine_prefix(), "dosdevices", com.lower())
        self._held = None

    def __enter__(self):
        self._socat = subprocess.Popen(["socat", "-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0"],
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE)
        ptys = []
        while True:
            line = self._socat.stderr.readline().decode(errors="replace")
            if not line:
                raise RuntimeError("socat ended before its ptys were ready")
            if "PTY is " in line:
                ptys.append(line.rsplit("PTY is ", 1)[1].strip())
            if "starting data transfer loop" in line:
                break
        # socat writes a few more notices when it ends; keep its pipe drained.
        threading.Thread(target=self._socat.stderr.read, daemon=True).start()
        self.wine_end, self.device_end = ptys
        if os.path.lexists(self._link):
            os.unlink(self._link)
        os.symlink(self.wine_end, self._link)
        return self

    def __exit__(self, *exc):
        self.release_output()
        if os.path.islink(self._link) and os.readlink(self._link) == self.wine_end:
            os.unlink(self._link)
        if self._socat and self._socat.poll() is None:
            self._socat.terminate()
            self._socat.wait(timeout=10)
        return False

    def _wine_attrs(self):
        fd = os.open(self.wine_end, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return termios.tcgetattr(fd)
        finally:
            os.close(fd)

    def wine_settings(self):
        """The line settings that the Windows side applied, as (baud, stop bits). A Linux
        pty keeps these two; it forces 8 data bits without parity whatever was asked."""
        attrs = self._wine_attrs()
        stop_bits = 2 if attrs[2] & termios.CSTOPB else 1
        return _SPEEDS.get(attrs[5], attrs[5]), stop_bits

    def wine_xon_xoff(self):
        """The XON/XOFF flow control that the Windows side applied, as (on output, on
        input): the line's IXON and IXOFF flags."""
        iflag = self._wine_attrs()[0]
        return bool(iflag & termios.IXON), bool(iflag & termios.IXOFF)

    def hold_output(self):
        """Stops the Windows side's output, as a device that never takes the bytes: its
        writes then wait until their write time-out."""
        if self._held is None:
            self._held = os.open(self.wine_end, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        termios.tcflow(self._held, termios.TCOOFF)

    def release_output(self):
        if self._held is not None:
            termios.tcflow(self._held, termios.TCOON)
            os.close(self._held)
            self._held = None
