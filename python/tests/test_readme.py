"""The README's Python example runs as written and prints what the README shows."""
import contextlib
import io
import os
import pathlib
import re
import shutil
import warnings

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def python_section_blocks():
    text = README.read_text()
    section = text[text.index("\n## Python\n"):]
    section = section[:section.index("\n## ", 1)]
    code = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    output = re.search(r"\nprints\n\n```text\n(.*?)```", section, re.S).group(1)
    return code, output


def test_readme_example(tmp_path, monkeypatch):
    code, output = python_section_blocks()
    # The example's files, where they are in a checkout; it makes the folder of its outputs.
    examples = pathlib.Path(os.environ["PELD_EXAMPLES"])
    (tmp_path / "examples").mkdir()
    for name in ("quartz.exp", "quartz.fclc"):
        shutil.copy(examples / name, tmp_path / "examples")
    monkeypatch.chdir(tmp_path)
    printed = io.StringIO()
    # The example changes the warning filters; they are restored after it.
    with contextlib.redirect_stdout(printed), warnings.catch_warnings():
        exec(compile(code, str(README), "exec"), {})
    assert printed.getvalue() == output
    for name in ("quartz.txt", "quartz.ccp4", "quartz.pks", "quartz.cube", "quartz.html"):
        assert (tmp_path / "out" / name).stat().st_size > 0
