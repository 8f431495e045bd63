#!/usr/bin/python3
"""Opens a report page of the orvane command in headless Chromium (Debian's,
driven through chromium-driver) and reads it as a user would:

    report_page_check.py DIR ARTIFACTS SECTIONS FAILED_MESSAGE [series]

DIR holds index.html; SECTIONS is the number of images the page must show
with pictures and plots, FAILED_MESSAGE a text one failed image's section
must say ("-": no image failed); "series": the page shows a series' one set
of curves beside the reference. Screenshots at 390 and 1400 pixels wide go to ARTIFACTS. Prints
one line per problem and exits 1 when there is any.
"""
import json
import os
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

folder, artifacts, sections, failed_message = sys.argv[1:5]
series = sys.argv[5:6] == ["series"]
folder = os.path.realpath(folder)
sections = int(sections)
os.makedirs(artifacts, exist_ok=True)
problems = []


def problem(text):
    problems.append(text)
    print("FAILED:", text)


def browser(profile):
    options = Options()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", f"--user-data-dir={profile}", "--window-size=1400,1000"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


with tempfile.TemporaryDirectory() as profile:
    driver = browser(profile)
    try:
        page = "file://" + folder + "/index.html"
        # What the browser's own start page asked for is not the report's.
        driver.get_log("performance")
        driver.get(page)
        driver.execute_script(
            "return Promise.all([...document.images].map(i => i.decode().catch(() => null)))")
        js = driver.execute_script

        # No console error; nothing asked for outside DIR.
        for entry in driver.get_log("browser"):
            if entry["level"] in ("SEVERE", "WARNING"):
                problem(f"console: {entry['message']}")
        for entry in driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            params = message.get("params", {})
            # The page's own requests (the browser's start page makes its own).
            if (message["method"] == "Network.requestWillBeSent" and
                    params.get("documentURL", "").startswith("file://")):
                url = params["request"]["url"]
                if not url.startswith("file://" + folder + "/"):
                    problem(f"a request outside the report's folder: {url}")

        # Every image loaded, with an alt text.
        images = js("return [...document.images].map(i => [i.getAttribute('src'), i.complete, "
                    "i.naturalWidth, i.alt])")
        if not images:
            problem("no image on the page")
        for src, complete, width, alt in images:
            if not complete or width == 0:
                problem(f"image {src} did not load")
            if not alt.strip():
                problem(f"image {src} has no alt text")

        # The reference's three histograms, one path each.
        counts = js("return [...document.querySelectorAll('#reference svg.histogram')]"
                    ".map(s => s.querySelectorAll('path').length)")
        if counts != [1, 1, 1]:
            problem(f"the reference's histograms: paths {counts}, not [1, 1, 1]")
        curves = js("return document.querySelectorAll('#reference svg.curves path').length")
        if curves != (3 if series else 0):
            problem(f"the reference has {curves} series curves")

        # Each image shown: three histograms of reference, before and after,
        # and three curves, each path a drawn line over the levels.
        shown = js("""return [...document.querySelectorAll('section.image')].filter(
            s => s.querySelector('.wipe')).map(s => ({
              id: s.id,
              histograms: [...s.querySelectorAll('svg.histogram')].map(
                  h => h.querySelectorAll('path').length),
              curves: [...s.querySelectorAll('svg.curves path')].length,
              points: [...s.querySelectorAll('svg path')].map(
                  p => p.getAttribute('d').split(/[ML]/).join(' ').trim().split(/\\s+/).length / 2)
            }))""")
        if len(shown) != sections:
            problem(f"{len(shown)} images shown with pictures, not {sections}")
        for s in shown:
            if s["histograms"] != [3, 3, 3] or s["curves"] != 3:
                problem(f"{s['id']}: histogram paths {s['histograms']}, curves {s['curves']}")
            if min(s["points"][:9]) < 256 or min(s["points"][9:]) < 2:
                problem(f"{s['id']}: a plot has too few points: {s['points']}")

        # The sections come in input order, the contact sheet links to each.
        ids = js("return [...document.querySelectorAll('section.image')].map(s => s.id)")
        if ids != [f"image-{n + 1}" for n in range(len(ids))]:
            problem(f"sections out of order: {ids}")
        links = js("return [...document.querySelectorAll('.sheet a')].map(a => a.getAttribute('href'))")
        # One image needs no contact sheet; a batch has one.
        if links != (["#" + i for i in ids] if len(ids) > 1 else []):
            problem(f"the contact sheet does not link each section: {links}")

        # The failed image says why.
        failed = js("return [...document.querySelectorAll('section.image.failed .message')]"
                    ".map(m => m.textContent)")
        if failed_message == "-":
            if failed:
                problem(f"failed sections where none failed: {failed}")
        elif not any(failed_message in text for text in failed):
            problem(f"no failed section says '{failed_message}': {failed}")

        # The wipe moves by keyboard and what is shown changes with it.
        slider = driver.find_element(By.CSS_SELECTOR, ".wipe input[type=range]")
        driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", slider)
        over = "return getComputedStyle(document.querySelector('.wipe .over')).clipPath"
        before = js(over)
        slider.send_keys(Keys.ARROW_RIGHT * 10)
        after = js(over)
        value = slider.get_attribute("value")
        if value != "60" or after == before:
            problem(f"the wipe did not move by keyboard: value {value}, clip {before} -> {after}")
        slider.send_keys(Keys.HOME)
        if js(over) == before or slider.get_attribute("value") != "0":
            problem("Home did not move the wipe to its start")
        driver.save_screenshot(os.path.join(artifacts, "report-wipe.png"))

        # Narrow and wide: nothing wider than the window; a screenshot of each.
        for width in (390, 1400):
            driver.set_window_size(width, 1000)
            driver.execute_script("window.scrollTo(0, 0)")
            inner = js("return window.innerWidth")
            wide = js("return document.documentElement.scrollWidth")
            if wide > inner:
                problem(f"at {width} px the page is {wide} px wide")
            # The whole page, as tall as it is (to a limit).
            tall = js("return document.documentElement.scrollHeight")
            driver.set_window_size(width, min(tall + 200, 6000))
            driver.save_screenshot(os.path.join(artifacts, f"report-{width}.png"))
    finally:
        driver.quit()

print(f"report page: {len(problems)} problem(s)")
sys.exit(1 if problems else 0)
