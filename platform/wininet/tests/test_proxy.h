// A tiny HTTP proxy for the tests, run with python3 on a loopback port (ExternalServer):
// it logs each request line, and the credentials a client sends it, to requests.log in its
// folder.
#pragma once

#include <fstream>
#include <string>
#include <vector>

// Forwards plain requests to the server their address names and tunnels CONNECT requests.
inline constexpr char kTestProxyScript[] = R"(import select, socket, socketserver, sys
from urllib.parse import urlsplit

def relay(a, b, pending):
    if pending:
        b.sendall(pending)
    while True:
        ready, _, _ = select.select([a, b], [], [], 20)
        if not ready:
            return
        for s in ready:
            data = s.recv(65536)
            if not data:
                return
            (b if s is a else a).sendall(data)

class Proxy(socketserver.BaseRequestHandler):
    def handle(self):
        head = b''
        while b'\r\n\r\n' not in head:
            chunk = self.request.recv(4096)
            if not chunk:
                return
            head += chunk
        head, _, rest = head.partition(b'\r\n\r\n')
        lines = head.split(b'\r\n')
        with open('requests.log', 'ab') as log:
            log.write(lines[0] + b'\n')
            for line in lines[1:]:
                if line.lower().startswith(b'proxy-authorization:'):
                    log.write(line + b'\n')
        method, target, version = lines[0].split(b' ')
        if method == b'CONNECT':
            host, port = target.decode().rsplit(':', 1)
            upstream = socket.create_connection((host.strip('[]'), int(port)))
            self.request.sendall(b'HTTP/1.0 200 Connection established\r\n\r\n')
            relay(self.request, upstream, rest)
        else:
            address = urlsplit(target.decode())
            upstream = socket.create_connection((address.hostname, address.port or 80))
            path = (address.path or '/') + ('?' + address.query if address.query else '')
            kept = [line for line in lines[1:] if not line.lower().startswith(b'proxy-')]
            upstream.sendall(b' '.join([method, path.encode(), version]) + b'\r\n' +
                             b''.join(line + b'\r\n' for line in kept) + b'\r\n' + rest)
            relay(self.request, upstream, b'')
        upstream.close()

socketserver.ThreadingTCPServer.allow_reuse_address = True
socketserver.ThreadingTCPServer(('127.0.0.1', int(sys.argv[1])), Proxy).serve_forever()
)";

// The lines the proxy logged in the folder, in order.
inline std::vector<std::string> TestProxyLog(const std::string& folder) {
    std::ifstream in(folder + "/requests.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}
