"""The TOLVEX script debugger's wire protocol and a small command-line debugger."""
