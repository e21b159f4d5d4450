# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""Hostile HTTP clients on 127.0.0.1, shared by the page server's tests and its
benchmark: each attack opens its connections and feeds them in threads, and
every wait ends by itself."""

import re
import socket
import threading
import time

# The functional bound on an answer while an attack runs.
ANSWER_S = 1.0


def status_kb(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError(field + " missing")


def read_answers(sock, timeout=3.0, enough=lambda data: False):
    """Every byte the server sends until it closes, goes quiet, or `enough` of them came."""
    sock.settimeout(timeout)
    data = b""
    try:
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                break
            data += chunk
            if enough(data):
                break
    except (socket.timeout, ConnectionResetError):
        pass
    return data


def statuses(data):
    return [int(m) for m in re.findall(rb"HTTP/1\.1 (\d{3}) ", data)]


def get(port, path, timeout=ANSWER_S):
    """(status, body, seconds) of one GET on a fresh connection."""
    start = time.monotonic()
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nConnection: close\r\n\r\n".encode())
        data = read_answers(s, timeout)
    head, _, body = data.partition(b"\r\n\r\n")
    return (statuses(head)[0] if statuses(head) else 0), body, time.monotonic() - start


def send_until_closed(sock, head, filler, total):
    """Sends `head`, then `filler` over and over up to `total` bytes, or until the server closes."""
    sent = 0
    try:
        sock.sendall(head)
        while sent < total:
            sock.sendall(filler)
            sent += len(filler)
    except (BrokenPipeError, ConnectionResetError, socket.timeout):
        pass
    return sent


def action(port, key, host=None):
    host = host or f"127.0.0.1:{port}"
    return (f"POST /zero HTTP/1.1\r\nHost: {host}\r\nX-Tavrix-Key: {key}\r\nContent-Length: 0\r\n\r\n").encode()


class Attack:
    """Connections opened and fed in threads; `answers` holds what each got back."""

    def __init__(self):
        self.threads = []
        self.socks = []
        self.answers = []

    def connect(self, port):
        s = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.socks.append(s)
        return s

    def run(self, work):
        t = threading.Thread(target=work, daemon=True)
        t.start()
        self.threads.append(t)

    def close(self):
        for t in self.threads:
            t.join(timeout=30)
        for s in self.socks:
            s.close()


def flood(port, count, head, filler, total):
    """`count` connections each sending `head` then `filler` up to `total` bytes."""
    attack = Attack()
    for _ in range(count):
        s = attack.connect(port)

        def work(s=s):
            send_until_closed(s, head, filler, total)
            attack.answers.append(read_answers(s))
        attack.run(work)
    return attack


def raw(port, *requests, then=None):
    """One connection sending `requests` at once, then `then` (a function of the socket), reading every answer."""
    attack = Attack()
    s = attack.connect(port)

    def work():
        s.sendall(b"".join(requests))
        if then:
            then(s)
        attack.answers.append(read_answers(s))
    attack.run(work)
    return attack


def trickle(port, count, seconds, gap=0.5):
    """`count` connections each sending a request one byte every `gap` seconds."""
    attack = Attack()
    request = f"GET /state HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nX-Slow: {'z' * 200}\r\n\r\n".encode()
    for _ in range(count):
        s = attack.connect(port)

        def work(s=s):
            end = time.monotonic() + seconds
            for i in range(len(request)):
                if time.monotonic() > end:
                    break
                try:
                    s.sendall(request[i:i + 1])
                except OSError:
                    break
                time.sleep(gap)
        attack.run(work)
    return attack


def idle(port, count):
    attack = Attack()
    for _ in range(count):
        attack.connect(port)
    return attack


def attack_table(port, key):
    """Each attack by name: (a function starting it, the statuses each of its
    connections must get back, or None when it may get nothing)."""
    big = 100 * 1024 * 1024
    smuggled = action(port, key)
    outer_413 = (f"POST /zero HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: text/plain\r\n"
                 f"Content-Length: {1084 + len(smuggled)}\r\n\r\n").encode() + smuggled + b"x" * 1084
    outer_403 = (f"POST /zero HTTP/1.1\r\nHost: rebind.evil.example\r\nX-Tavrix-Key: {key}\r\n"
                 f"Content-Length: {len(smuggled)}\r\n\r\n").encode() + smuggled
    no_key_body = (f"POST /zero HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Length: 4\r\n\r\n").encode()
    chunked = (f"POST /zero HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nX-Tavrix-Key: {key}\r\n"
               "Transfer-Encoding: chunked\r\n\r\n").encode()
    state_get = f"GET /state HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode()

    def half_close(s):
        s.shutdown(socket.SHUT_WR)

    return {
        "no newline, 4 connections": (lambda: flood(port, 4, b"GET /", b"A" * 65536, big), [431]),
        "one huge header": (lambda: flood(port, 1, state_get[:-2] + b"X-Big: ", b"b" * 65536, big), [431]),
        "many 8 KB headers": (lambda: flood(port, 1, state_get[:-2],
                                            b"X-Many: " + b"m" * 8000 + b"\r\n", big), [431]),
        "smuggled after a 413": (lambda: raw(port, outer_413), [413]),
        "smuggled after a 403": (lambda: raw(port, outer_403), [403]),
        "small body declared, more sent": (lambda: flood(port, 1, no_key_body + b"abcd" + smuggled,
                                                         b"c" * 65536, 10 * 1024 * 1024), [403]),
        "chunked body": (lambda: flood(port, 1, chunked, b"10000\r\n" + b"d" * 65536 + b"\r\n", big), [501]),
        "pipelined, a refusal in the middle": (lambda: raw(port, state_get * 3,
                                                           action(port, "0" * 32), smuggled), [200, 200, 200, 403]),
        "half-closed after a request": (lambda: raw(port, state_get, then=half_close), [200]),
        "half-closed mid-request": (lambda: raw(port, state_get[:20], then=half_close), []),
        "10 trickling clients": (lambda: trickle(port, 10, seconds=4), None),
        "500 idle connections": (lambda: idle(port, 500), None),
    }
