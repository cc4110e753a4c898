"""The type stubs beside the module against the module itself: the same names, the same
parameters with their kinds and defaults, the return types the module states, and for each
parameter every type the stubs name taken, a type they do not name refused."""

import ast
import os
import pathlib

import pytest

import rux2tov

STUBS = pathlib.Path(rux2tov.__file__).with_name("rux2tov.pyi")
EXAMPLE_TARGET = pathlib.Path(os.environ.get(
    "RUX_SOURCE_DIR", pathlib.Path(__file__).parents[2])) / "examples" / "QUARZ.TOV.expected"


def stub_tree():
    return ast.parse(STUBS.read_text())


def aliases(tree):
    """The stubs' private aliases (_Number = ...), by name."""
    return {t.id: node.value for node in tree.body if isinstance(node, ast.Assign)
            for t in node.targets if isinstance(t, ast.Name)}


def split_top(text):
    """`text` split at the commas outside brackets and quotes."""
    parts, depth, quote, start = [], 0, None, 0
    for i, c in enumerate(text):
        if quote:
            quote = None if c == quote else quote
        elif c in "'\"":
            quote = c
        elif c in "[(":
            depth += 1
        elif c in "])":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
    if text[start:].strip():
        parts.append(text[start:].strip())
    return parts


def module_signature(doc):
    """The parameters (name, keyword-only, default or None) and return type of pybind11's
    signature line, "name(a: T, *, b: T = default) -> R"; self left out."""
    line = doc.splitlines()[0]
    params_text, returns = line[line.index("(") + 1:line.rindex(") -> ")], line.rsplit(" -> ", 1)[1]
    params, keyword = [], False
    for part in split_top(params_text):
        if part == "*":
            keyword = True
            continue
        name, _, rest = part.partition(":")
        default = rest.partition(" = ")[2] or None
        if name not in ("self", "arg0"):
            params.append((name, keyword, default and ast.literal_eval(default)))
    return params, returns


def stub_signature(function):
    args = function.args
    positional = args.posonlyargs + args.args
    defaults = [None] * (len(positional) - len(args.defaults)) + args.defaults
    params = [(a.arg, False, d and ast.literal_eval(d)) for a, d in zip(positional, defaults)
              if a.arg != "self"]
    params += [(a.arg, True, d and ast.literal_eval(d))
               for a, d in zip(args.kwonlyargs, args.kw_defaults)]
    return params


def return_agrees(stated, annotation, names):
    """Whether pybind11's return type `stated` fits the stub's `annotation`: the same type, or
    the same outer type where pybind11 names only that (tuple, list); object states nothing."""
    stated = stated.replace("rux2tov.", "").replace("List[", "list[")
    while isinstance(annotation, ast.Name) and annotation.id in names:
        annotation = names[annotation.id]
    text = ast.unparse(annotation)
    outer = text.split("[")[0].lower()
    if outer == "literal":
        outer = "str"
    return stated in ("object", text, outer)


def public(names):
    return {n for n in names if not n.startswith("_")}


def test_the_stubs_name_what_the_module_holds():
    tree = stub_tree()
    stubbed = {node.name for node in tree.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    assert public(stubbed) == public(dir(rux2tov))
    assert any(isinstance(node, ast.AnnAssign) and node.target.id == "__version__"
               for node in tree.body) and isinstance(rux2tov.__version__, str)
    for node in tree.body:
        if not isinstance(node, ast.ClassDef):
            continue
        cls = getattr(rux2tov, node.name)
        for base in node.bases:  # CifWarning(UserWarning)
            assert issubclass(cls, eval(ast.unparse(base))), node.name
        members = {f.name: f for f in node.body if isinstance(f, ast.FunctionDef)}
        assert public(members) == public(vars(cls)), node.name
        for name, f in members.items():
            is_property = any(ast.unparse(d) == "property" for d in f.decorator_list)
            assert isinstance(vars(cls)[name], property) == is_property, (node.name, name)


def test_the_stubs_give_the_module_s_parameters_and_return_types():
    tree = stub_tree()
    names = aliases(tree)
    checked = 0
    for node in tree.body:
        owner, functions = rux2tov, [node]
        if isinstance(node, ast.ClassDef):
            owner = getattr(rux2tov, node.name)
            functions = [f for f in node.body if isinstance(f, ast.FunctionDef)]
        for f in functions:
            if not isinstance(f, ast.FunctionDef):
                continue
            member = vars(owner)[f.name] if owner is not rux2tov else getattr(owner, f.name)
            doc = member.fget.__doc__ if isinstance(member, property) else member.__doc__
            params, returns = module_signature(doc)
            where = f"{getattr(owner, '__name__', 'rux2tov')}.{f.name}"
            assert stub_signature(f) == params, where
            assert return_agrees(returns, f.returns, names), (where, returns, ast.unparse(f.returns))
            checked += 1
    assert checked > 30


class BytesPath:
    def __fspath__(self):
        return b"missing-file"


def pool(tmp_path):
    """A value of each type the module's parameters may take, by the stubs' name of the type."""
    return {"str": "", "bytes": b"", "bytearray": bytearray(), "memoryview": memoryview(b""),
            "int": 1, "os.PathLike[str]": tmp_path / "missing-file",
            "os.PathLike[bytes]": BytesPath(), "None": None, "float": 1.0, "bool": True,
            "object": object()}


def samples(annotation, names, tmp_path):
    """A value of each type that `annotation` names (a Union's, an Optional's, an alias's)."""
    while isinstance(annotation, ast.Name) and annotation.id in names:
        annotation = names[annotation.id]
    if isinstance(annotation, ast.Subscript) and ast.unparse(annotation.value) in ("Union", "Optional"):
        inner = annotation.slice
        members = inner.elts if isinstance(inner, ast.Tuple) else [inner]
        values = [v for m in members for v in samples(m, names, tmp_path)]
        return values + ([("None", None)] if ast.unparse(annotation.value) == "Optional" else [])
    name = ast.unparse(annotation)
    return [(name, pool(tmp_path)[name])]


def calls(tmp_path):
    """Each function and method of the stubs with what it is called on and its parameters'
    sample values."""
    tree = stub_tree()
    names = aliases(tree)
    target = rux2tov.read_target(EXAMPLE_TARGET)
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            yield node.name, getattr(rux2tov, node.name), node
        elif isinstance(node, ast.ClassDef) and node.name == "Target":
            for f in node.body:
                if isinstance(f, ast.FunctionDef) and not f.decorator_list:
                    yield "Target." + f.name, getattr(target, f.name), f


@pytest.mark.filterwarnings("ignore::rux2tov.CifWarning")
def test_every_argument_type_the_stubs_name_is_taken_and_no_other(tmp_path):
    names = aliases(stub_tree())
    checked, wrong = 0, []
    for where, function, f in calls(tmp_path):
        args = [a for a in f.args.args if a.arg != "self"] + f.args.kwonlyargs
        required = {a.arg: samples(a.annotation, names, tmp_path)[0][1] for a in f.args.args
                    if a.arg != "self"}
        for a in args:
            named = {kind for kind, _ in samples(a.annotation, names, tmp_path)}
            for kind, value in pool(tmp_path).items():
                given = dict(required, **{a.arg: value})
                positional = [given.pop(p.arg) for p in f.args.args if p.arg != "self"]
                try:
                    function(*positional, **given)
                    taken = True
                except TypeError:
                    taken = False
                except (ValueError, OSError):
                    taken = True  # a value the call refuses, of a type it takes
                if taken != (kind in named):
                    wrong.append((where, a.arg, kind, "taken" if taken else "refused"))
                checked += 1
    assert wrong == [] and checked > 50, wrong
