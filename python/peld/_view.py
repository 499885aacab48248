"""The report's 3D view of a map, as Map.view_3d() gives it to a notebook."""
import html


class View3D:
    """The 3D view of a map: `page` is the HTML page of the report's section "3D view" (3Dmol.js
    and the map's grid inside it). A notebook (Jupyter, VS Code) shows it in an <iframe srcdoc>,
    which runs its script without a trusted notebook; write `page` to a file to open it in a
    browser."""

    def __init__(self, page: str) -> None:
        self.page = page

    def _repr_html_(self) -> str:
        return ('<iframe srcdoc="' + html.escape(self.page, quote=True) + '" width="760" '
                'height="720" style="border:none" title="3D view"></iframe>')

    def __repr__(self) -> str:
        return f"<peld.View3D, a page of {len(self.page)} characters>"
