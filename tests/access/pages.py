# What the journeys show: two local pages and a page on a loopback web server.
import http.server
import os
import threading

FIRST = "Первая страница"
SECOND = "Вторая страница"
ONLINE = "Страница из сети"
OFFLINE = "Автономная работа"  # the title of the browser's own notice while offline


def page(title):
    return ("<html><head><meta charset='utf-8'><title>%s</title></head>"
            "<body><h1>%s</h1></body></html>" % (title, title)).encode("utf-8")


def write_pages(folder):
    """Two local pages in `folder`; returns their paths in playlist order."""
    paths = []
    for file_name, title in (("first.html", FIRST), ("second.html", SECOND)):
        path = os.path.join(folder, file_name)
        with open(path, "wb") as f:
            f.write(page(title))
        paths.append(path)
    return paths


class Server:
    """A web server on the loopback interface that counts the requests it answered."""

    def __init__(self):
        server = self
        self.requests = 0

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.requests += 1
                body = page(ONLINE)
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()
