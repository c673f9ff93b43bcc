#!/usr/bin/python3
"""The web view in a real browser: headless Chromium, driven through chromedriver by Selenium.

Run as: web_view_test.py ZEPHYRIX SCREENSHOT_FOLDER [unittest arguments]. Every program it starts runs with
a home, settings and ports of its own, talks only to 127.0.0.1 and is ended when the case ends, whether it
passed or not.
"""

import datetime
import http.server
import os
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ZEPHYRIX = None
SHOTS = None

HOSTILE = "<img src=x onerror=alert(1)>"
SIZES = [(360, 740), (1280, 800)]
KMH_PER_KNOT = 1.852
# How long a recorded page may take to show in an open page.
LIVE_SECONDS = 2.0

try:
    from selenium import webdriver
    from selenium.common.exceptions import NoAlertPresentException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
except ImportError as error:
    sys.exit("The browser tests need Debian's python3-selenium for /usr/bin/python3: %s" % error)


def find_program(name):
    for folder in ("/usr/bin", "/usr/lib/chromium"):
        path = os.path.join(folder, name)
        if os.access(path, os.X_OK):
            return path
    return shutil.which(name)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_until(what, seconds, step=0.05):
    """what() once it is true, or None after the deadline."""
    deadline = time.monotonic() + seconds
    while True:
        value = what()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(step)


def metar_file(rows):
    """A METAR cache file of (station, instant, direction, knots, gust, celsius) rows."""
    lines = ["No errors", "No warnings", "3 ms", "data source=metars", "%d results" % len(rows),
             "raw_text,station_id,observation_time,latitude,longitude,temp_c,dewpoint_c,wind_dir_degrees,"
             "wind_speed_kt,wind_gust_kt,flight_category"]
    for station, at, degrees, knots, gust, celsius in rows:
        stamp = at.strftime("%Y-%m-%dT%H:%M:%SZ")
        lines.append("X,%s,%s,36.0,-5.6,%s,0,%s,%s,%s,VFR" % (
            station, stamp, celsius, degrees, knots, "" if gust is None else gust))
    return ("\n".join(lines) + "\n").encode()


def table_page(at, rows):
    """An observations page of (station, celsius, direction, knots) rows, stamped at in UTC."""
    text = "<p>Last updated: %s local time, %s\n<table><tr><th>x<tr><th>Station<th>.<th>.<th>Temp<th>.<th>.<th>" \
        "Dir<th>.<th>kts\n" % (at.strftime("%H:%M:%S"), at.strftime("%A %d %B %Y").replace(" 0", " "))
    for station, celsius, direction, knots in rows:
        text += "<tr><td>%s<td>.<td>.<td>%s<td>.<td>.<td>%s<td>.<td>%s\n" % (station, celsius, direction, knots)
    return (text + "</table>").encode()


class FeedServer:
    """The sources' files, served on 127.0.0.1 and changed by the test as it goes."""

    def __init__(self):
        self.files = {}
        self.lock = threading.Lock()
        files, lock = self.files, self.lock

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                with lock:
                    body = files.get(self.path)
                self.send_response(200 if body is not None else 404)
                self.send_header("Content-Length", str(len(body or b"")))
                self.end_headers()
                self.wfile.write(body or b"")

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.server.server_address[1], path)

    def set(self, path, body):
        with self.lock:
            self.files[path] = body

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Program:
    """One zephyrix process, its output lines kept with the moment each came."""

    def __init__(self, args, env):
        self.lines = []
        self.lock = threading.Lock()
        self.process = subprocess.Popen([ZEPHYRIX] + args, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.readers = [threading.Thread(target=self._read, args=(stream,), daemon=True)
                        for stream in (self.process.stdout, self.process.stderr)]
        for reader in self.readers:
            reader.start()

    def _read(self, stream):
        for line in iter(stream.readline, b""):
            with self.lock:
                self.lines.append((time.monotonic(), line.decode(errors="replace").rstrip("\n")))

    def output(self):
        with self.lock:
            return "\n".join(line for _, line in self.lines)

    def wait_for(self, text, seconds, after=0):
        """The moment of the first line from index after that holds text, or None by the deadline."""
        def seen():
            with self.lock:
                for at, line in self.lines[after:]:
                    if text in line:
                        return at
            return None
        return wait_until(lambda: seen() or self.process.poll() is not None and seen(), seconds)

    def count(self):
        with self.lock:
            return len(self.lines)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(5)
        for reader in self.readers:
            reader.join(2)
        self.process.stdout.close()
        self.process.stderr.close()
        return self.process.returncode


class WebViewTest(unittest.TestCase):
    def setUp(self):
        self.chromium = find_program("chromium")
        self.chromedriver = find_program("chromedriver")
        self.assertTrue(self.chromium and self.chromedriver,
                        "The browser tests need Chromium and its driver: apt install chromium chromium-driver "
                        "(tools/install-deps)")
        self.assertTrue(os.access(ZEPHYRIX, os.X_OK), "no program at %s" % ZEPHYRIX)
        self.folder = tempfile.mkdtemp(prefix="zephyrix-browser-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.env = {key: value for key, value in os.environ.items()
                    if not key.lower().endswith("_proxy") and not key.startswith("XDG_")}
        for name in ("home", "config", "data", "cache", "runtime"):
            os.makedirs(os.path.join(self.folder, name), mode=0o700)
        self.env.update({
            "HOME": os.path.join(self.folder, "home"),
            "XDG_CONFIG_HOME": os.path.join(self.folder, "config"),
            "XDG_DATA_HOME": os.path.join(self.folder, "data"),
            "XDG_CACHE_HOME": os.path.join(self.folder, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.folder, "runtime"),
            "TZ": "UTC",
            "LC_ALL": "C.UTF-8",
            "QT_QPA_PLATFORM": "offscreen",
            "ZEPHYRIX_ASKED_POLL_GAP_MS": "0",
            # A source's minute lasts 1.2 s.
            "ZEPHYRIX_SOURCE_MS_PER_SECOND": "20",
        })
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.database = os.path.join(self.folder, "wind.db")
        self.feeds = FeedServer()
        self.addCleanup(self.feeds.close)
        self.now = datetime.datetime.now(datetime.timezone.utc).replace(second=0, microsecond=0)
        minutes = lambda n: self.now - datetime.timedelta(minutes=n)
        # Hours of KJFK's, so that its graphs have lines to draw.
        self.metar_rows = [("KJFK", minutes(n), 250 + n / 3, 10 + n % 7, 18 + n % 5, 7.5) for n in (180, 120, 60)]
        self.metar_rows += [
            ("KJFK", self.now - datetime.timedelta(minutes=20), 310, 15, 25, 8.3),
            ("KBOS", self.now - datetime.timedelta(minutes=25), 90, 3, None, -2),
            (HOSTILE, self.now - datetime.timedelta(minutes=15), 200, 9, 14, 11.5),
        ]
        self.feeds.set("/metars.csv", metar_file(self.metar_rows))
        self.feeds.set("/observations.html",
                       table_page(self.now - datetime.timedelta(minutes=10),
                                  [("Bay", "-", "Calm", "0"), ("Alpha Point", "14.3", "NNE", "12.5")]))

    def write_settings(self, web_port=None):
        text = "[Options]\nDatabase=%s\nObservationsURL=%s\n\n[Display]\nSpeedUnit=km/h\nTemperatureUnit=F\n\n" \
            "[Sources]\nsize=1\n1\\Name=Airports\n1\\Format=metar\n1\\Address=%s\n1\\PollSeconds=60\n" \
            "1\\Filter=all\n1\\Enabled=1\n" % (self.database, self.feeds.url("/observations.html"),
                                               self.feeds.url("/metars.csv"))
        if web_port:
            text += "\n[Web]\nEnabled=1\nPort=%d\n" % web_port
        folder = os.path.join(self.env["XDG_CONFIG_HOME"], "Brackenfold")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Zephyrix.conf"), "w", encoding="utf-8") as settings:
            settings.write(text)

    def start(self, args):
        program = Program(args, self.env)
        self.addCleanup(program.stop)
        return program

    def record(self, web_port=None):
        """A recorder that has recorded both sources once."""
        self.write_settings(web_port)
        recorder = self.start(["--record"])
        for text in ("Recorded 2 observations", "Airports: Recorded %d observations" % len(self.metar_rows)):
            self.assertTrue(recorder.wait_for(text, 20), recorder.output())
        return recorder

    def serve(self, port):
        server = self.start(["--serve", "--listen", "127.0.0.1:%d" % port, "--database", self.database])
        self.assertTrue(server.wait_for("Serving the web view at", 20), server.output())
        return server

    def browser(self, width, height):
        options = webdriver.ChromeOptions()
        options.binary_location = self.chromium
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                         "--hide-scrollbars", "--no-first-run", "--no-default-browser-check",
                         "--disable-background-networking", "--disable-component-update", "--disable-sync",
                         "--no-proxy-server", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                         "--user-data-dir=%s" % tempfile.mkdtemp(dir=self.folder, prefix="chromium-")):
            options.add_argument(argument)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        service = Service(self.chromedriver, port=free_port(), env=self.env)
        driver = webdriver.Chrome(service=service, options=options)
        self.addCleanup(driver.quit)
        driver.set_page_load_timeout(20)
        driver.set_script_timeout(10)
        # A headless window keeps its frame's height out of the page, and a width of at least 500 unless
        # set after the start: the page's own size is set as well.
        driver.set_window_size(width, height)
        self.size = (width, height)
        self.set_size(driver, width, height)
        self.assertEqual(driver.execute_script("return [document.documentElement.clientWidth, innerHeight]"),
                         [width, height])
        return driver

    def set_size(self, driver, width, height):
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})

    def assert_console_clean(self, driver):
        severe = [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(severe, [], driver.current_url)

    def assert_no_alert(self, driver):
        with self.assertRaises(NoAlertPresentException):
            driver.switch_to.alert.text

    def latest_recorded(self):
        """Each station's newest observation in the file, in the page's units and words."""
        with sqlite3.connect("file:%s?mode=ro" % self.database, uri=True) as db:
            rows = db.execute(
                "SELECT s.Station, o.WindSpeed, o.WindGust, d.Direction, o.AirTemp FROM Observations o "
                "JOIN Station s USING (StationID) LEFT JOIN WindDirection d ON d.DirectionID = o.WindDirID "
                "WHERE o.ObsTimeUtc = (SELECT max(ObsTimeUtc) FROM Observations WHERE StationID = o.StationID)"
            ).fetchall()
        def speed(knots):
            return "" if knots is None else "%.1fkm/h" % (knots * KMH_PER_KNOT)
        def temperature(celsius):
            return "" if celsius is None else "%.1f\u00b0F" % (celsius * 9 / 5 + 32)
        return {name: (speed(knots), speed(gust), direction or "", temperature(celsius))
                for name, knots, gust, direction, celsius in rows}

    def shown_rows(self, driver):
        return driver.execute_script("""
            return Array.from(document.querySelectorAll('#latest tbody tr')).map(function (row) {
              const text = function (name) { return row.querySelector('td.' + name).textContent.trim(); };
              return [text('name'), text('speed'), text('gust'), text('dir'), text('temp')];
            });""")

    def assert_rows_equal_record(self, driver):
        recorded = self.latest_recorded()
        self.assertEqual(len(recorded), 5)
        shown = self.shown_rows(driver)
        self.assertEqual({row[0]: tuple(row[1:]) for row in shown}, recorded)
        # By name, as the browser orders text.
        self.assertEqual([row[0] for row in shown], driver.execute_script(
            "return arguments[0].slice().sort(function (a, b) { return a.localeCompare(b); })", list(recorded)))

    def assert_fits(self, driver, width):
        """Nothing reaches beyond the window's width: no sideways scrolling, no cell cut off."""
        self.assertEqual(driver.execute_script("return document.documentElement.clientWidth"), width)
        self.assertLessEqual(driver.execute_script("return document.documentElement.scrollWidth"), width,
                             driver.current_url)
        beyond = driver.execute_script("""
            return Array.from(document.querySelectorAll('th, td, h1, .big > span, figure img')).filter(
              function (e) { const box = e.getBoundingClientRect();
                             return box.width > 0 && box.right > document.documentElement.clientWidth + 0.5; }
            ).map(function (e) { return e.outerHTML.slice(0, 80); });""")
        self.assertEqual(beyond, [], driver.current_url)

    def screenshot(self, driver, name):
        os.makedirs(SHOTS, exist_ok=True)
        for scheme in ("light", "dark"):
            driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                   {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
            self.assertTrue(driver.execute_script(
                "return matchMedia('(prefers-color-scheme: %s)').matches" % scheme))
            width, height = self.size
            self.set_size(driver, width, max(height, driver.execute_script(
                "return document.documentElement.scrollHeight")))
            driver.save_screenshot(os.path.join(SHOTS, "%s-%dpx-%s.png" % (name, width, scheme)))
            self.set_size(driver, width, height)
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})

    def wait_for_pictures(self, driver):
        loaded = wait_until(lambda: driver.execute_script(
            "return Array.from(document.images).every(function (i) { return i.complete && i.naturalWidth > 0; })"),
            15)
        self.assertTrue(loaded, "the graphs and the rose did not load")

    def hostile_station_href(self, driver):
        link = driver.find_element(By.XPATH, "//td[@class='name']/a[text()=%s]" % xpath_text(HOSTILE))
        self.assertEqual(link.get_attribute("textContent"), HOSTILE)
        return link.get_attribute("href")

    def test_rows_equal_the_record_and_a_station_shows_its_latest_at_both_sizes(self):
        self.record()
        port = free_port()
        self.serve(port)
        base = "http://127.0.0.1:%d/" % port
        latest = self.latest_recorded()
        for width, height in SIZES:
            with self.subTest(width=width):
                driver = self.browser(width, height)
                driver.get(base)
                self.assertTrue(wait_until(lambda: len(self.shown_rows(driver)) == 5, 10))
                self.assert_rows_equal_record(driver)
                # The script's own rows after its first fetch, not only the served ones.
                self.assertTrue(wait_until(lambda: driver.execute_script(
                    "return performance.getEntriesByType('resource').some(function (e) "
                    "{ return e.name.endsWith('/view/latest.json'); })"), 10))
                self.assert_rows_equal_record(driver)
                self.assertEqual(driver.find_elements(By.CSS_SELECTOR, "td img, td.name img"), [])
                self.assert_no_alert(driver)
                self.screenshot(driver, "index")
                self.assert_fits(driver, width)
                self.assert_console_clean(driver)

                for name in ("KJFK", HOSTILE):
                    driver.get(base)
                    self.assertTrue(wait_until(lambda: len(self.shown_rows(driver)) == 5, 10))
                    if name == HOSTILE:
                        href = self.hostile_station_href(driver)
                    else:
                        href = driver.find_element(By.LINK_TEXT, name).get_attribute("href")
                    driver.get(href)
                    self.assertEqual(driver.find_element(By.TAG_NAME, "h1").get_attribute("textContent"), name)
                    self.assertEqual(driver.title, "Wind: " + name)
                    speed, gust, direction, temperature = latest[name]
                    wind = speed.replace("km/h", "") + " G" + gust if gust else speed
                    shown = lambda: [driver.find_element(By.ID, part).get_attribute("textContent").strip()
                                     for part in ("wind", "dir", "temp")]
                    self.assertEqual(shown(), [wind, direction, temperature])
                    self.wait_for_pictures(driver)
                    self.assertEqual(len(driver.find_elements(By.CSS_SELECTOR, "main img")), 4)
                    self.assertEqual(driver.find_elements(By.CSS_SELECTOR, "h1 *, .big img"), [])
                    self.assert_no_alert(driver)
                    if name == "KJFK":
                        self.screenshot(driver, "station")
                    self.assert_fits(driver, width)
                    self.assert_console_clean(driver)

    def assert_live(self, recorder, driver, round):
        """A page recorded while the page is open shows within two seconds, without a reload."""
        driver.execute_script("window.zephyrixKept = 'before the page was recorded'")
        marks = recorder.count()
        knots = 31 + 4 * round
        later = self.metar_rows + [("KJFK", self.now - datetime.timedelta(minutes=10 - round), 270, knots, 42, 9.1)]
        self.feeds.set("/metars.csv", metar_file(later))
        recorded = recorder.wait_for("Airports: Recorded 1 observation", 20, after=marks)
        self.assertTrue(recorded, recorder.output())
        expected = "%.1fkm/h" % (knots * KMH_PER_KNOT)
        speed = "return document.querySelector('#latest td.name a[href=\"/station/KJFK\"]')" \
                ".closest('tr').querySelector('td.speed').textContent"
        shown = wait_until(lambda: driver.execute_script(speed) == expected and time.monotonic(), 10, step=0.02)
        self.assertTrue(shown, "the recorded page did not show")
        print("%dpx: the recorded page showed %.0f ms after it was recorded"
              % (driver.execute_script("return document.documentElement.clientWidth"), (shown - recorded) * 1000),
              file=sys.stderr)
        self.assertLessEqual(shown - recorded, LIVE_SECONDS)
        self.assertEqual(driver.execute_script("return window.zephyrixKept"), "before the page was recorded")
        self.assertEqual(driver.execute_script("return performance.getEntriesByType('navigation').length"), 1)
        self.assert_rows_equal_record(driver)
        self.assert_console_clean(driver)
        self.metar_rows = later

    def open_index(self, base, width, height):
        driver = self.browser(width, height)
        driver.get(base)
        # Live once the stream is open: the first fetch of the rows follows its opening.
        self.assertTrue(wait_until(lambda: driver.execute_script(
            "return performance.getEntriesByType('resource').some(function (e) "
            "{ return e.name.endsWith('/view/latest.json'); })"), 10))
        self.assert_rows_equal_record(driver)
        return driver

    def test_a_page_another_program_records_shows_live_where_serve_follows_the_file(self):
        recorder = self.record()
        port = free_port()
        self.serve(port)
        for round, (width, height) in enumerate(SIZES):
            with self.subTest(width=width):
                self.assert_live(recorder, self.open_index("http://127.0.0.1:%d/" % port, width, height), round)

    def test_a_page_the_recorder_records_shows_live_where_it_serves_its_own_record(self):
        port = free_port()
        recorder = self.record(web_port=port)
        self.assertTrue(recorder.wait_for("Serving the web view at http://127.0.0.1:%d/" % port, 10),
                        recorder.output())
        for round, (width, height) in enumerate(SIZES):
            with self.subTest(width=width):
                self.assert_live(recorder, self.open_index("http://127.0.0.1:%d/" % port, width, height), round)

    def test_a_lost_connection_is_said_and_goes_once_the_server_is_back(self):
        recorder = self.record()
        port = free_port()
        server = self.serve(port)
        driver = self.open_index("http://127.0.0.1:%d/" % port, *SIZES[1])
        status = lambda: driver.execute_script(
            "const s = document.getElementById('status'); return s.hidden ? '' : s.textContent")
        self.assertEqual(status(), "")
        self.assertEqual(server.stop(), 0)
        self.assertEqual(wait_until(status, 10), "Connection lost \u2014 retrying")
        self.screenshot(driver, "index-lost")
        marks = recorder.count()
        later = self.metar_rows + [("KBOS", self.now - datetime.timedelta(minutes=4), 45, 12, 19, 1.5)]
        self.feeds.set("/metars.csv", metar_file(later))
        self.assertTrue(recorder.wait_for("Airports: Recorded 1 observation", 20, after=marks), recorder.output())
        self.serve(port)
        self.assertTrue(wait_until(lambda: status() == "", 15), "the notice stayed")
        self.assertTrue(wait_until(lambda: {row[0]: row[1] for row in self.shown_rows(driver)}["KBOS"]
                                   == "%.1fkm/h" % (12 * KMH_PER_KNOT), 5))
        self.assert_rows_equal_record(driver)
        self.assertEqual(driver.execute_script("return performance.getEntriesByType('navigation').length"), 1)
        # The refused connections while the server was away are the browser's own words, not the page's.
        severe = [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"
                  and "ERR_CONNECTION_REFUSED" not in entry["message"]]
        self.assertEqual(severe, [])


def xpath_text(text):
    """text as an XPath string literal, whatever quotes it holds."""
    if "'" not in text:
        return "'%s'" % text
    return "concat(%s)" % ", \"'\", ".join("'%s'" % part for part in text.split("'"))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: web_view_test.py ZEPHYRIX SCREENSHOT_FOLDER [unittest arguments]")
    ZEPHYRIX = os.path.abspath(sys.argv[1])
    SHOTS = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
