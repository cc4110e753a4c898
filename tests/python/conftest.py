"""The markers of the module's tests: cifdata for the real CIFs (ctest --preset cifdata)."""


def pytest_configure(config):
    config.addinivalue_line("markers", "cifdata: over the real CIFs of build/cif-data")
