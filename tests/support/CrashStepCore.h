/*
 * The counting core of the crash-step library (CrashSteps.h): which paths
 * count, the step numbers and the written gaps of one job, the log and the
 * kill. The libc entries that make, rename, remove and write files
 * (CrashStepPreload.c) only call in here around their real calls.
 *
 *   TV_CRASHSTEP_ROOTS  ':'-separated absolute folders whose steps count
 *   TV_CRASHSTEP_LOG    file each step is appended to: "<n>\t<op>\t<path>[\t<path2>]"
 *   TV_CRASHSTEP_AT     1-based step to kill at (none when absent)
 *   TV_CRASHSTEP_WHEN   "before" (the default) or "after" the real call
 *   TV_CRASHSTEP_WATCH  ':'-separated absolute folders whose file writes are
 *                       noted (the roots when absent): "W\t<n>" is logged once
 *                       when a file under them is written after step n began
 *                       and before step n+1 (0: before step 1). Between two
 *                       steps with no such line the files are the same, so a
 *                       kill after the one leaves what a kill before the
 *                       other leaves.
 *   TV_CRASHSTEP_PLAINFS "1": the roots lie on a file system without an
 *                       exchange of two names and without hard links (a
 *                       network share): renameat2 with RENAME_EXCHANGE fails
 *                       with EINVAL and link with EPERM there (each still a
 *                       step), and an open of an unnamed file (O_TMPFILE,
 *                       which such a file system has not either) with
 *                       EOPNOTSUPP.
 *   TV_CRASHSTEP_STATE  set by the library: the file that holds the job's count
 *
 * One job, one sequence: the variables stay in the environment, so the
 * programs the job starts (the restore helper, which inherits LD_PRELOAD and
 * the environment) load the library too. The job's first process makes the
 * count's file beside the log ("<log>.state") and names it in
 * TV_CRASHSTEP_STATE; every later program of the job maps the same file, so
 * their steps and writes are numbered and noted in the one sequence of the
 * job, and any of them may be the one that reaches the step to kill at. A
 * program started with an environment of its own counts nothing; so does a
 * forked copy until it runs a program (its exec loads the library afresh).
 *
 * The kill ends the whole job, as a crash of the computer would: SIGKILL to
 * the job's process group, which the harness makes the first process lead,
 * so that no program of the job writes on after the step (a child tied to
 * the program would only die once the kernel told it of its parent's end).
 * When the first process leads no group, the kill reaches it and the killer.
 */
#ifndef TV_CRASHSTEPCORE_H
#define TV_CRASHSTEPCORE_H

#include <limits.h>

#pragma GCC visibility push(hidden)

enum { CrashStepMaxRoots = 64 };

/* Whether this process counts (not a forked copy before its exec). Reads the
   environment on its first call. */
int crashStepWatching(void);

/* Whether the roots stand for a file system without exchange, hard links and
   unnamed files (TV_CRASHSTEP_PLAINFS). */
int crashStepPlainFs(void);

/* Whether path (relative to dirFd) lies under a root. */
int crashStepUnderRoot(int dirFd, const char *path);

/* Counts a step when one of its paths lies under a root: logs it, and at the
   chosen step to be killed before, kills the job. Answers the step's number,
   0 when it does not count. textFirst: the first path is a symbolic link's
   text, logged as given and never compared. errno is kept. */
long crashStepCount(const char *op, int dirFd, const char *path, int dirFd2, const char *path2, int textFirst);

/* After the real call of step n returned: kills the job at the chosen step to
   be killed after. */
void crashStepDone(long n);

/* A step "create" when path (relative to dirFd) would be made: it is not
   there yet. */
long crashStepCreate(int dirFd, const char *path);

/* The steps of the job counted so far: taken before a write, for
   crashStepWritten. */
long crashStepsSoFar(void);

/* After a write through fd (path instead when fd < 0; fd -2: every stream,
   which counts as a write of the watched folders) that began when before
   steps were counted: when it went to a watched file, notes the gaps it may
   have fallen in, from before to the steps counted now. errno is kept. */
void crashStepWritten(int fd, const char *path, long before);

#pragma GCC visibility pop

#endif
