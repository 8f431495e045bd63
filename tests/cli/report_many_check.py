#!/usr/bin/python3
"""Opens the report page of a batch of many images in headless Chromium and
reads it as a user of a large batch would:

    report_many_check.py DIR FAILED TURNED

DIR holds index.html; FAILED is how many images failed; TURNED the number
(1 first) of an image whose EXIF orientation turns it a quarter (its
thumbnails must stand upright: taller than wide, the file being wider).
Checks that the summary fits a phone's width, that the red failed count
shows the failures only, that sorting by how much an image changed orders
the sheet and the sections alike, and that the whole batch's histograms are
drawn. Prints one line per problem and exits 1 when there is any.
"""
import os
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

folder, failed_count, turned = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
folder = os.path.realpath(folder)
problems = []


def problem(text):
    problems.append(text)
    print("FAILED:", text)


options = Options()
options.binary_location = "/usr/bin/chromium"
with tempfile.TemporaryDirectory() as profile:
    for flag in ("--headless=new", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", f"--user-data-dir={profile}"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    js = driver.execute_script
    try:
        driver.get("file://" + folder + "/index.html")
        # Set after the start: headless Chromium opens no narrower than 500.
        driver.set_window_size(390, 900)
        js("return Promise.all([...document.images].map(i => i.decode().catch(() => null)))")

        # A phone's width: the summary wraps instead of widening the page.
        inner, wide = js("return [window.innerWidth, document.documentElement.scrollWidth]")
        if wide > inner:
            problem(f"at 390 px the page is {wide} px wide for {inner}")

        # The image turned by its orientation stands upright.
        sizes = js(f"""return [...document.querySelectorAll('#image-{turned} img')]
                       .map(i => [i.naturalWidth, i.naturalHeight])""")
        if not sizes or any(w >= h for w, h in sizes):
            problem(f"image {turned}, orientation 6, is shown on its side: {sizes}")

        def visible(selector):
            return js(f"""return [...document.querySelectorAll('{selector}')]
                          .filter(e => e.offsetParent !== null).map(e => e.className)""")

        # The failed count is a link that leaves the failures alone on the page.
        link = driver.find_element(By.CSS_SELECTOR, ".counts a.failed")
        if link.text != f"{failed_count} failed":
            problem(f"the failed count says '{link.text}'")
        link.click()
        sections, items = visible("section.image"), visible(".sheet li")
        if len(sections) != failed_count or any("failed" not in c for c in sections):
            problem(f"failures only: the sections shown are {sections}")
        if len(items) != failed_count or any("failed" not in c for c in items):
            problem(f"failures only: the sheet shows {items}")
        driver.find_element(By.CSS_SELECTOR, "button[data-filter=all]").click()
        total = js("return document.querySelectorAll('section.image').length")
        if len(visible("section.image")) != total:
            problem("'every image' did not bring the others back")

        # Sorted by how far each image moved, the sheet and the sections alike.
        def order(selector):
            return js(f"""return [...document.querySelectorAll('{selector}')]
                          .map(e => [+e.dataset.index, +e.dataset.change])""")
        given = order("#images > section")
        select = Select(driver.find_element(By.ID, "sort"))
        select.select_by_value("most")
        most = order("#images > section")
        changes = [c for _, c in most]
        if changes != sorted(changes, reverse=True) or len(set(changes)) < 3:
            problem(f"most changed first: {most}")
        if [i for i, _ in order(".sheet li")] != [i for i, _ in most]:
            problem("the sheet is not in the sections' order")
        select.select_by_value("least")
        if [c for _, c in order("#images > section")] != sorted(changes):
            problem("least changed first is not the other way round")
        select.select_by_value("input")
        if order("#images > section") != given:
            problem("'as given' did not bring back the input order")

        # The whole batch's histograms over the reference's.
        paths = js("""return [...document.querySelectorAll('#batch-levels svg.histogram')]
                      .map(s => s.querySelectorAll('path').length)""")
        if paths != [3, 3, 3]:
            problem(f"the batch's histograms: paths {paths}, not [3, 3, 3]")
    finally:
        driver.quit()

print(f"report page of many images: {len(problems)} problem(s)")
sys.exit(1 if problems else 0)
