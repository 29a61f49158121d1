"""The release-service stand-in's control interface, for the Python tests."""
import base64
import json
import urllib.parse
import urllib.request


class Standin:
    def __init__(self, http_port):
        self.base = f"http://localhost:{http_port}/_control"

    def _call(self, path, data=None):
        request = urllib.request.Request(self.base + path, data=data, method="POST" if data is not None else "GET")
        with urllib.request.urlopen(request, timeout=30) as answer:
            return answer.read()

    def reset(self):
        self._call("/reset", b"")

    def scenario(self, form):
        self._call("/scenario", form.encode())

    def requests(self):
        """Every recorded request: method, path, body (text)."""
        records = json.loads(self._call("/requests"))
        for record in records:
            record["body"] = base64.b64decode(record.get("body_b64", "")).decode("utf-8", "replace")
        return records

    def paths(self):
        return [r["path"] for r in self.requests()]

    def end_report(self):
        """The fields of the last end report, decoded as the service reads
        them; None before one came."""
        ends = [r for r in self.requests() if r["path"] == "/install_end"]
        if not ends:
            return None
        return {name: values[0] for name, values in urllib.parse.parse_qs(ends[-1]["body"]).items()}
