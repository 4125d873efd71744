// Runs a program with some system calls refused, as a file system or a
// kernel that lacks them refuses them, for the fallbacks of fftconv:
//   refusing_calls [--no-unnamed-files] [--no-descriptor-links] PROGRAM ARG...
// --no-unnamed-files: open with O_TMPFILE fails with EOPNOTSUPP (a file
//   system without unnamed files);
// --no-descriptor-links: linkat with AT_EMPTY_PATH fails with ENOENT (a
//   process without CAP_DAC_READ_SEARCH on a kernel that asks for it).
#include <errno.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Refuses call with errno where the low word of argument arg has any of bits.
void Refuse(std::vector<sock_filter>& program, unsigned call, unsigned arg, unsigned bits,
            int error) {
    const unsigned argLow = static_cast<unsigned>(offsetof(seccomp_data, args) + 8 * arg);
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, 0, 3));
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argLow));
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, bits, 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(error)));
}

}  // namespace

int main(int argc, char** argv) {
#if !defined(__x86_64__)
    // The filter below knows the calls of x86-64 only.
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "refusing_calls: only on x86-64\n");
    return 125;
#endif
    std::vector<sock_filter> program;
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    int first = 1;
    for (; first < argc && argv[first][0] == '-'; ++first) {
        if (std::strcmp(argv[first], "--no-unnamed-files") == 0) {
            // O_TMPFILE's own bit, apart from O_DIRECTORY.
            Refuse(program, SYS_openat, 2, O_TMPFILE & ~O_DIRECTORY, EOPNOTSUPP);
            Refuse(program, SYS_open, 1, O_TMPFILE & ~O_DIRECTORY, EOPNOTSUPP);
        } else if (std::strcmp(argv[first], "--no-descriptor-links") == 0) {
            Refuse(program, SYS_linkat, 4, AT_EMPTY_PATH, ENOENT);
        } else {
            std::fprintf(stderr, "refusing_calls: unknown option %s\n", argv[first]);
            return 2;
        }
    }
    if (first == argc) {
        std::fprintf(stderr, "refusing_calls: no program\n");
        return 2;
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
        std::perror("refusing_calls: seccomp");
        return 126;
    }
    ::execv(argv[first], argv + first);
    std::perror("refusing_calls: exec");
    return 127;
}
