#!/usr/bin/env python3
# A standard RTSP server (GStreamer's) for the tests: serves one mu-law stream at the path given,
# on a free loopback port, which it prints first. Then prints one line per request it handled:
# "<method> <session id or ->". Ends when its standard input closes. Without GStreamer's
# bindings for this interpreter it prints "error: <why>" in place of the port.
import sys

try:
    import gi
except ImportError as error:
    print(f"error: {sys.executable} has no GObject bindings (python3-gi): {error}", flush=True)
    sys.exit(1)

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402

Gst.init(None)
path = sys.argv[1]
loop = GLib.MainLoop()
server = GstRtspServer.RTSPServer()
server.set_address("127.0.0.1")
server.set_service("0")
factory = GstRtspServer.RTSPMediaFactory()
# 6 ms of mu-law at 8 kHz: 48 bytes of payload, 60-byte RTP packets.
factory.set_launch("( audiotestsrc is-live=true ! audio/x-raw,rate=8000,channels=1 ! mulawenc ! "
                   "rtppcmupay name=pay0 pt=0 min-ptime=6000000 max-ptime=6000000 )")
factory.set_shared(True)


def on_configure(_factory, media):
    # The stream is set up at the presentation's own URL.
    for index in range(media.n_streams()):
        media.get_stream(index).set_control("")


factory.connect("media-configure", on_configure)
server.get_mount_points().add_factory(path, factory)
server.attach(None)


def report(method):
    def handler(_client, context):
        session = context.session.get_sessionid() if context.session else "-"
        print(method, session, flush=True)
    return handler


def on_client(_server, client):
    for method in ("options", "describe", "setup", "play", "teardown"):
        client.connect(method + "-request", report(method.upper()))


server.connect("client-connected", on_client)
print(server.get_bound_port(), flush=True)


def on_stdin(_source, _condition):
    if not sys.stdin.readline():
        loop.quit()
        return False
    return True


GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_stdin)
loop.run()
