"""A stand-in for the desktop portal's Settings interface.

Parameters: {"color-scheme": N}, the value Read answers; without it Read
knows no such setting. {"delay": S} holds Read's answer back S seconds.
"""
import dbus

BUS_NAME = "org.freedesktop.portal.Desktop"
MAIN_OBJ = "/org/freedesktop/portal/desktop"
MAIN_IFACE = "org.freedesktop.portal.Settings"
SYSTEM_BUS = False


def load(mock, parameters):
    scheme = parameters.get("color-scheme")
    if scheme is None:
        code = ("raise dbus.exceptions.DBusException('no such setting', "
                "name='org.freedesktop.portal.Error.NotFound')")
    else:
        # Read answers the value wrapped in one more variant.
        code = ("if args[0] != 'org.freedesktop.appearance' or args[1] != 'color-scheme':\n"
                "    raise dbus.exceptions.DBusException('no such setting', "
                "name='org.freedesktop.portal.Error.NotFound')\n"
                "ret = dbus.UInt32(%d, variant_level=2)" % int(scheme))
    delay = float(parameters.get("delay", 0))
    if delay > 0:
        code = "import time\ntime.sleep(%f)\n" % delay + code
    mock.AddMethod(MAIN_IFACE, "Read", "ss", "v", code)
