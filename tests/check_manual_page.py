"""Checks that the manual page keeps up with the program and its README.

The page's OPTIONS must name every option that `daylume --help` prints and the words it leaves to
the location script; its ENVIRONMENT every variable of README.md's environment table; its SETTINGS
every section of README.md's settings table, each with its keys under it. The page is read as groff
lays it out for a reader, so what is checked is what a reader sees.

usage: check_manual_page.py GROFF PAGE PROGRAM README
"""

import html
import os
import re
import subprocess
import sys


def word_in(word, text):
    # "--help" is not found in "--help-all", nor DAYLUME_SIMULATED_MONITOR in ..._MONITOR_MS.
    return re.search(r"(?<![\w-])" + re.escape(word) + r"(?![\w-])", text) is not None


def page_sections(groff, page):
    """The page's text by section heading, one line per paragraph."""
    text = subprocess.run([groff, "-man", "-Tutf8", "-P-cbou", "-rLL=2000n", "-rHY=0", page], check=True,
                          capture_output=True, text=True).stdout
    # groff may set a minus or a hyphen where the page has a plain "-".
    text = text.replace("\u2212", "-").replace("\u2010", "-")
    sections = {}
    current = None
    for line in text.splitlines():
        if re.fullmatch(r"[A-Z][A-Z ]*[A-Z]", line):
            current = sections.setdefault(line, [])
        elif current is not None:
            current.append(line)
    return {name: "\n".join(lines) for name, lines in sections.items()}


def settings_subsections(settings_text):
    """The SETTINGS section's text by its subsection headings ("[Brightness]")."""
    subsections = {}
    current = None
    for line in settings_text.splitlines():
        heading = re.fullmatch(r" {1,4}\[(.+)\]", line)
        if heading:
            current = subsections.setdefault(heading.group(1), [])
        elif current is not None:
            current.append(line)
    return {name: "\n".join(lines) for name, lines in subsections.items()}


def help_names(program):
    """The options and the argument names that --help prints."""
    environment = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    text = subprocess.run([program, "--help"], check=True, capture_output=True, text=True,
                          env=environment).stdout
    options, arguments = [], []
    block = None
    for line in text.splitlines():
        if line in ("Options:", "Arguments:"):
            block = line
            continue
        # An entry starts two spaces in; its description runs on far to the right.
        entry = re.match(r"  (\S.*?)(?:\s{2,}|$)", line)
        if not entry:
            continue
        if block == "Options:":
            options += re.findall(r"(?<![\w-])--?[A-Za-z][\w-]*", entry.group(1))
        elif block == "Arguments:":
            arguments.append(entry.group(1))
    return options, arguments


def readme_table(readme, heading):
    """The rows of the first table under a README heading, as lists of cells."""
    lines = readme.splitlines()
    start = lines.index(heading) + 1
    rows = []
    for line in lines[start:]:
        if line.startswith("#"):
            break
        if line.startswith("|"):
            rows.append([html.unescape(cell.strip()) for cell in line.strip().strip("|").split("|")])
        elif rows:
            break
    # Without the header and the line under it.
    return rows[2:]


def main(groff, page, program, readme_path):
    with open(readme_path, encoding="utf-8") as file:
        readme = file.read()
    sections = page_sections(groff, page)
    missing = []
    problems = []

    options_text = sections.get("OPTIONS", "")
    options, arguments = help_names(program)
    if not options:
        problems.append("no options read from the program's --help")
    missing += [f"OPTIONS: {name}" for name in options + arguments if not word_in(name, options_text)]

    environment_text = sections.get("ENVIRONMENT", "")
    variables = []
    for row in readme_table(readme, "### Environment"):
        variables += re.findall(r"`([A-Z][A-Z0-9_]*)`", row[0])
    if not variables:
        problems.append("no variables read from README.md's environment table")
    missing += [f"ENVIRONMENT: {name}" for name in variables if not word_in(name, environment_text)]

    subsections = settings_subsections(sections.get("SETTINGS", ""))
    rows = readme_table(readme, "### Settings")
    if not rows:
        problems.append("no keys read from README.md's settings table")
    for row in rows:
        section, keys = row[0], [key.strip() for key in row[1].split(",")]
        if section not in subsections:
            if f"SETTINGS: [{section}]" not in missing:
                missing.append(f"SETTINGS: [{section}]")
            continue
        missing += [f"SETTINGS: [{section}] {key}" for key in keys if not word_in(key, subsections[section])]

    for problem in problems:
        print(f"cannot check: {problem}", file=sys.stderr)
    for name in missing:
        print(f"{page} does not name {name}", file=sys.stderr)
    return 1 if problems or missing else 0


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
