"""The few commands of the browser's remote protocol the fixture script needs:
a session, the chrome context, and running privileged script in it."""

import json
import socket
import time


class Marionette:
    def __init__(self, port, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.2)
        self.buffer = b""
        self.next_id = 0
        self._receive()  # the greeting names the protocol
        self.command("WebDriver:NewSession", {"capabilities": {}})
        self.command("Marionette:SetContext", {"value": "chrome"})

    def _receive(self):
        while b":" not in self.buffer:
            self._fill()
        length, _, rest = self.buffer.partition(b":")
        self.buffer = rest
        while len(self.buffer) < int(length):
            self._fill()
        body, self.buffer = self.buffer[: int(length)], self.buffer[int(length):]
        return json.loads(body)

    def _fill(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            raise ConnectionError("the application closed the connection")
        self.buffer += chunk

    def command(self, name, parameters):
        self.next_id += 1
        body = json.dumps([0, self.next_id, name, parameters]).encode()
        self.sock.sendall(str(len(body)).encode() + b":" + body)
        while True:
            reply = self._receive()
            if reply[0] == 1 and reply[1] == self.next_id:
                if reply[2]:
                    raise RuntimeError(f"{name}: {reply[2]}")
                return reply[3]

    def run_async(self, script, args=(), timeout_ms=60000):
        """Runs script as an async function body; its return value comes back."""
        wrapped = (
            "const [resolve] = [arguments[arguments.length - 1]];"
            "(async () => {" + script + "})(...arguments).then("
            "value => resolve({ok: value}), error => resolve({error: String(error) + '\\n' + error.stack}));"
        )
        result = self.command(
            "WebDriver:ExecuteAsyncScript",
            {"script": wrapped, "args": list(args), "scriptTimeout": timeout_ms},
        )["value"]
        if not isinstance(result, dict):
            raise RuntimeError("unexpected reply: %r" % (result,))
        if "error" in result:
            raise RuntimeError(result["error"])
        return result.get("ok")

    def quit(self):
        try:
            self.command("Marionette:Quit", {"flags": ["eAttemptQuit"]})
        except (ConnectionError, OSError, RuntimeError):
            pass
