"""Small file systems of their own for a node's data directory: a tmpfs to fill or to remount read-only
while no node runs, and an ext4 image on a loop device that an injected file-system error turns read-only
under a running node (a remount cannot: the node holds files open for writing). Mounting needs root; a
test that cannot mount is skipped with the reason."""

import errno
import os
import shutil
import subprocess
import tempfile


def free_bytes(path):
    st = os.statvfs(path)
    return st.f_bavail * st.f_frsize


def fill(path, slack=0):
    """Writes path until the file system has no more than slack bytes left."""
    with open(path, "wb", buffering=0) as f:
        for size in (1 << 20, 1 << 12):
            chunk = b"\0" * size
            while free_bytes(os.path.dirname(path)) >= slack + size:
                try:
                    f.write(chunk)
                except OSError as e:
                    if e.errno != errno.ENOSPC:
                        raise
                    return


def run(args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def new_mountpoint(test):
    if os.geteuid() != 0:
        test.skipTest("mounting a file system needs root")
    mountpoint = tempfile.mkdtemp(prefix="zorvane-volume-")
    test.addCleanup(shutil.rmtree, mountpoint, True)
    return mountpoint


def mount_tmpfs(test, size):
    """A tmpfs of the given size ("96m") on a new directory, unmounted at the end of the test."""
    mountpoint = new_mountpoint(test)
    mounted = run(["mount", "-t", "tmpfs", "-o", "size=%s,mode=0700" % size, "tmpfs", mountpoint])
    if mounted.returncode != 0:
        test.skipTest("cannot mount a tmpfs: %s" % mounted.stdout.strip())
    test.addCleanup(run, ["umount", "-l", mountpoint])
    return mountpoint


def remount_read_only(test, mountpoint):
    remounted = run(["mount", "-o", "remount,ro", mountpoint])
    test.assertEqual(remounted.returncode, 0, remounted.stdout)


def mount_ext4_turning_read_only(test, size_mib):
    """An ext4 file system (a sparse image of size_mib MiB on a loop device) mounted to turn read-only at its
    first error: (mount point, a function that injects that error)."""
    if shutil.which("mkfs.ext4") is None or shutil.which("losetup") is None:
        test.skipTest("mkfs.ext4 and losetup are not installed")
    mountpoint = new_mountpoint(test)
    image = tempfile.NamedTemporaryFile(prefix="zorvane-volume-", suffix=".img", delete=False)
    image.truncate(size_mib << 20)
    image.close()
    test.addCleanup(os.remove, image.name)
    made = run(["mkfs.ext4", "-q", "-F", image.name])
    if made.returncode != 0:
        test.skipTest("cannot make an ext4 file system: %s" % made.stdout.strip())
    attached = run(["losetup", "-f", "--show", image.name])
    if attached.returncode != 0:
        test.skipTest("cannot attach a loop device: %s" % attached.stdout.strip())
    device = attached.stdout.strip()
    test.addCleanup(run, ["losetup", "-d", device])
    mounted = run(["mount", "-o", "errors=remount-ro", device, mountpoint])
    if mounted.returncode != 0:
        test.skipTest("cannot mount ext4: %s" % mounted.stdout.strip())
    test.addCleanup(run, ["umount", "-l", mountpoint])
    trigger = "/sys/fs/ext4/%s/trigger_fs_error" % os.path.basename(device)
    if not os.path.exists(trigger):
        test.skipTest("the kernel cannot inject an ext4 error (%s is missing)" % trigger)

    def turn_read_only():
        with open(trigger, "w") as f:
            f.write("functional test\n")
        probe = os.path.join(mountpoint, "probe")
        try:
            open(probe, "w").close()
        except OSError as e:
            test.assertEqual(e.errno, errno.EROFS)
        else:
            test.fail("the volume still takes writes")

    return mountpoint, turn_read_only


def log_outside(test, chaindir):
    """Makes the node's debug.log in chaindir a link to a file outside its volume, so that the log goes on
    when the volume stops taking writes."""
    outside = tempfile.mkdtemp(prefix="zorvane-log-")
    test.addCleanup(shutil.rmtree, outside, True)
    os.makedirs(chaindir, exist_ok=True)
    os.symlink(os.path.join(outside, "debug.log"), os.path.join(chaindir, "debug.log"))
