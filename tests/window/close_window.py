#!/usr/bin/python3
"""Asks an X window to close, as a window manager's close button does
(WM_DELETE_WINDOW), so that the program ends the way a user ends it."""
import sys

from Xlib import X, display, protocol

disp = display.Display()
window = disp.create_resource_object("window", int(sys.argv[1]))
wm_protocols = disp.intern_atom("WM_PROTOCOLS")
delete_window = disp.intern_atom("WM_DELETE_WINDOW")
event = protocol.event.ClientMessage(window=window, client_type=wm_protocols,
                                     data=(32, [delete_window, X.CurrentTime, 0, 0, 0]))
window.send_event(event, event_mask=X.NoEventMask)
disp.flush()
