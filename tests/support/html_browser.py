"""Opens one page of the checker's html report in headless chromium (through chromedriver)
and checks it as a reader would meet it: no console error, no network request, one finding
row per invalid reference of the json report, a filter that narrows the rows to the typed
code, sortable columns, names that hold markup shown as text. Saves a screenshot of the whole
page and checks that it is not blank. Prints the time the page took to open (not checked).

The pages of the queries (--graph, --cited-by, --closure, --orphans with --format html) are
checked the same way, their rows against the json records of the type that --rows names
("edge", "citation", "object"); the lines are sorted only where the first column is numeric.

Usage: html_browser.py [--rows <type>] <page.html> <report.json> <screenshot.png>
                       [<text shown as text>]
Exit status 0 when every check passed, 1 otherwise (each failure printed as "FAIL: ...")."""

import json
import os
import sys

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


def browser():
    options = Options()
    # As root in CI chromium's sandbox cannot start; the page is our own output.
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--hide-scrollbars", "--window-size=1280,1000", "--no-first-run",
                     "--disable-extensions", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync"):
        options.add_argument(argument)
    options.binary_location = "/usr/bin/chromium"
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def filtered(driver, text):
    """Waits until the page has filtered for `text` (it waits for a pause in the typing)."""
    WebDriverWait(driver, 20).until(
        lambda d: d.execute_script("return document.getElementById('shown').dataset.filter;") == text)


def visible_rows(driver):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('tr.finding'))"
        ".filter(r => r.offsetParent !== null)"
        ".map(r => [r.closest('tbody').dataset.target, r.cells[0].textContent, r.cells[2].textContent]);")


def main():
    arguments = sys.argv[1:]
    rows_type = "invalid-reference"
    if arguments[:1] == ["--rows"]:
        rows_type = arguments[1]
        arguments = arguments[2:]
    page, report, screenshot = arguments[:3]
    shown_as_text = arguments[3] if len(arguments) > 3 else None
    records = [json.loads(line) for line in open(report, encoding="utf-8")]
    invalid = [r for r in records if r.get("type") == rows_type]
    url = "file://" + os.path.abspath(page)

    driver = browser()
    try:
        driver.get(url)
        opened = driver.execute_script(
            "const t = performance.getEntriesByType('navigation')[0];"
            "return t ? t.loadEventEnd : performance.timing.loadEventEnd - performance.timing.navigationStart;")
        print("%s opened in %.0f ms" % (os.path.basename(page), opened))

        # The whole page in one screenshot, as it opens.
        # (Twice: parts laid out only once on screen change the height when they are.)
        for _ in range(2):
            height = driver.execute_script("return document.documentElement.scrollHeight;")
            driver.set_window_size(1280, min(max(height, 600), 16000))
        driver.execute_script("window.scrollTo(0, 0);")
        driver.save_screenshot(screenshot)
        image = Image.open(screenshot).convert("RGB")
        small = image.resize((image.width // 4, image.height // 4))
        pixels = list(small.getdata())
        inked = sum(1 for p in pixels if sum(p) < 600)
        check(len(set(pixels)) > 50 and inked > len(pixels) // 100,
              "the screenshot %s looks blank (%d colours, %d of %d pixels inked)"
              % (screenshot, len(set(pixels)), inked, len(pixels)))

        rows = driver.execute_script("return document.querySelectorAll('tr.finding').length;")
        check(rows == len(invalid), "%d rows, %d %s records in the json report" % (rows, len(invalid), rows_type))
        check(driver.execute_script("return document.scripts.length;") == 1, "the page holds more than its one script")
        check(driver.execute_script("return document.querySelectorAll('img, iframe, object, embed, link').length;") == 0,
              "the page holds elements that load something")

        if invalid:
            # The code named most often, typed into the filter box.
            codes = [r["code"] for r in invalid]
            code = max(sorted(set(codes)), key=codes.count)
            box = driver.find_element(By.ID, "filter")
            box.send_keys(code)
            filtered(driver, code)
            shown = visible_rows(driver)
            expected = [r for r in invalid if code.lower() in r["code"].lower() or code.lower() in r["file"].lower()]
            check(len(shown) == len(expected), "filter %r shows %d rows, %d expected" % (code, len(shown), len(expected)))
            check(all(code.lower() in ((target or "") + " " + cell).lower() for target, _, cell in shown),
                  "filter %r shows a row that does not hold it" % code)
            check(len(shown) < len(invalid) or len(set(codes)) == 1, "the filter narrowed nothing")
            box.clear()
            box.send_keys(" ")  # clear() sends no input event
            filtered(driver, " ")
            check(len(visible_rows(driver)) == len(invalid), "an empty filter does not show every row again")

            # The first column sorted up, then down, within each group (numerically for lines).
            header = driver.find_element(By.CSS_SELECTOR, "#findings-table thead th button")
            numeric = driver.execute_script(
                "return document.querySelector('#findings-table thead th').hasAttribute('data-numeric');")
            header.click()
            header.click()
            cells = driver.execute_script(
                "return Array.from(document.querySelector('#findings-table tbody').querySelectorAll('tr.finding'))"
                ".map(r => r.cells[0].textContent);")
            if numeric:
                lines = [float(cell) for cell in cells]
                check(lines == sorted(lines, reverse=True), "the lines of the first target are not sorted down")
            else:
                down = driver.execute_script(
                    "return arguments[0].every((c, i, all) => i == 0 || all[i - 1].localeCompare(c) >= 0);", cells)
                check(down, "the first column of the first group is not sorted down")

        if shown_as_text is not None:
            text = driver.execute_script("return document.body.innerText;")
            check(shown_as_text in text, "%r does not show as text" % shown_as_text)
            check(driver.execute_script("return window.pwned === undefined;"), "a name ran as script")

        errors = [e for e in driver.get_log("browser") if e["level"] in ("SEVERE", "WARNING")]
        check(not errors, "console messages: %s" % errors[:5])
        requests = []
        for entry in driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] in ("Network.requestWillBeSent", "Network.webSocketCreated"):
                request_url = message["params"].get("request", message["params"]).get("url", "")
                if request_url != url:
                    requests.append(request_url)
        check(not requests, "network requests: %s" % requests[:5])
        check(driver.execute_script("return performance.getEntriesByType('resource').length;") == 0,
              "the page fetched resources")
    finally:
        driver.quit()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
