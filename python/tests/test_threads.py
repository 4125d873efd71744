"""Many threads converting at once give what one thread gives."""

from concurrent.futures import ThreadPoolExecutor

import fftfilter
from conftest import DOCUMENTS, forced

# Join and space together: the line-end option is process-wide, so mixing
# them shows any conversion that started with the other's setting.
JOBS = [(doc, to, ends) for doc in DOCUMENTS for to in ("text", "json", "events", "docx")
        for ends in ("join", "space")]


def run(job):
    document, to, ends = job
    if to == "events":
        return [e.line for e in fftfilter.events(document, line_ends=ends, force=forced(document))]
    return fftfilter.convert(document, to, line_ends=ends, force=forced(document))


def test_sixteen_threads_give_the_results_of_one():
    alone = [run(job) for job in JOBS]
    with ThreadPoolExecutor(max_workers=16) as pool:
        for _ in range(3):
            assert list(pool.map(run, JOBS)) == alone
