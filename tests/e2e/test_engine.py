#!/usr/bin/env python3
"""End-to-end tests of the FTP engine.

Each test class starts ftp_test_host on its own temporary directory (mapped as drive C) and
talks to it over 127.0.0.1 with Python's ftplib, with hand-made sockets where exact replies or
abrupt behaviour matter, and with curl. The host runs with TZ=UTC so listing times are known.

    python3 test_engine.py --host-binary PATH [unittest arguments, e.g. ListingTest -v]
"""
import calendar
import ftplib
import hashlib
import io
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from e2e_support import binary_option, wait_until_listener_closed

HOST_BINARY = None  # set from --host-binary
TIMEOUT = 10  # seconds, for every socket and reply
CURL_TIMEOUT = 30
MIB = 1024 * 1024
SMALL_SIZES = (0, 1, 2047, 2048, 2049)  # around the engine's 2048-byte transfer chunk
BIG_SIZE = 10 * MIB
THIS_YEAR = time.gmtime().tm_year


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def payload(size, seed):
    """Deterministic bytes that differ per seed, so a mixed-up file cannot pass."""
    block = hashlib.sha256(str(seed).encode()).digest()
    out = bytearray()
    counter = 0
    while len(out) < size:
        out += hashlib.sha256(block + counter.to_bytes(8, 'little')).digest() * 64
        counter += 1
    return bytes(out[:size])


def wait_until(condition, what, timeout=TIMEOUT):
    """Polls condition() until it holds; fails after the deadline."""
    deadline = time.monotonic() + timeout
    while True:
        if condition():
            return
        if time.monotonic() > deadline:
            raise AssertionError('timed out waiting for ' + what)
        time.sleep(0.02)


def reset_close(sock):
    """Closes a socket with a TCP reset, as a client that vanishes does."""
    try:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
    except OSError:
        pass
    sock.close()


class FtpTestHost:
    """ftp_test_host running on one root directory until stop()."""

    def __init__(self, root, *options):
        self.stderr = tempfile.TemporaryFile()
        env = dict(os.environ, TZ='UTC')
        self.process = subprocess.Popen([HOST_BINARY, '--root', root, *options],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=self.stderr, env=env)
        ready, _, _ = select.select([self.process.stdout], [], [], 30)
        line = self.process.stdout.readline() if ready else b''
        match = re.fullmatch(rb'PORT (\d+)\n', line)
        if not match:
            self.process.kill()
            self.process.wait()
            raise RuntimeError('host did not start: %r\n%s' % (line, self.stderr_text()))
        self.port = int(match.group(1))

    @property
    def pid(self):
        return self.process.pid

    def fd_count(self):
        return len(os.listdir('/proc/%d/fd' % self.process.pid))

    def stderr_text(self):
        self.stderr.seek(0)
        return self.stderr.read().decode(errors='replace')

    def stop(self):
        """Stops the host with SIGTERM; a crash, hang or sanitizer report is an error."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            code = self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            code = 'no exit within 30 s of SIGTERM'
        self.process.stdout.close()
        text = self.stderr_text()
        self.stderr.close()
        if code != 0:
            raise AssertionError('ftp_test_host ended with %s:\n%s' % (code, text))


class HostTestCase(unittest.TestCase):
    """Starts one host per test class on a fresh temporary root. The classes check the replies
    exactly as the server always gave them, which the classic switch restores."""

    host_options = ('--classic',)

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix='orvane-e2e-')
        cls.prepare_root(cls.root)
        cls.host = FtpTestHost(cls.root, *cls.host_options)

    @classmethod
    def tearDownClass(cls):
        try:
            cls.host.stop()
        finally:
            shutil.rmtree(cls.root, ignore_errors=True)

    @classmethod
    def prepare_root(cls, root):
        pass

    # --- files under the root -----------------------------------------------------------

    def path(self, name):
        return os.path.join(self.root, name)

    def write(self, name, data):
        with open(self.path(name), 'wb') as f:
            f.write(data)
        return data

    def read(self, name):
        with open(self.path(name), 'rb') as f:
            return f.read()

    def make_dir(self, name):
        os.makedirs(self.path(name))
        return name

    # --- ftplib -------------------------------------------------------------------------

    def login(self, passive=True):
        ftp = ftplib.FTP()
        ftp.connect('127.0.0.1', self.host.port, timeout=TIMEOUT)
        self.addCleanup(ftp.close)
        ftp.login('tester', 'secret')
        ftp.set_pasv(passive)
        return ftp

    @staticmethod
    def cmd(ftp, line):
        """Sends one command and returns its reply text, whatever the code."""
        ftp.putcmd(line)
        return ftp.getmultiline()

    def retr(self, ftp, command, rest=None):
        chunks = []
        final = ftp.retrbinary(command, chunks.append, rest=rest)
        return b''.join(chunks), final

    def stor(self, ftp, command, data):
        return ftp.storbinary(command, io.BytesIO(data))

    def transfer(self, ftp, command, upload=None, active=False, connect_after_reply=False):
        """Runs one transfer by hand and returns (first reply, data received, final reply).

        Passive by default (the data connection is made before the command unless
        connect_after_reply); active with a listener on 127.0.0.1. When the first reply is not
        150 no data connection is used and the final reply is None.
        """
        listener = conn = None
        try:
            if active:
                listener = socket.create_server(('127.0.0.1', 0))
                listener.settimeout(TIMEOUT)
                port = listener.getsockname()[1]
                self.assertEqual(self.cmd(ftp, 'PORT 127,0,0,1,%d,%d' % (port >> 8, port & 255)),
                                 '200 Port command successful.')
            else:
                reply = self.cmd(ftp, 'PASV')
                self.assertRegex(reply, r'^227 Entering Passive Mode \(127,0,0,1,\d+,\d+\)\.$')
                _, port = ftplib.parse227(reply)
                if not connect_after_reply:
                    conn = socket.create_connection(('127.0.0.1', port), timeout=TIMEOUT)
            first = self.cmd(ftp, command)
            if not first.startswith('150'):
                return first, b'', None
            if active:
                conn, _ = listener.accept()
                conn.settimeout(TIMEOUT)
            elif conn is None:
                conn = socket.create_connection(('127.0.0.1', port), timeout=TIMEOUT)
            received = bytearray()
            if upload is not None:
                try:
                    conn.sendall(upload)
                    conn.shutdown(socket.SHUT_WR)
                except OSError:
                    pass  # the server may end a failing upload early; its reply tells why
            while True:
                try:
                    chunk = conn.recv(65536)
                except ConnectionResetError:
                    break
                if not chunk:
                    break
                received += chunk
            conn.close()
            conn = None
            return first, bytes(received), ftp.getmultiline()
        finally:
            for s in (conn, listener):
                if s is not None:
                    s.close()

    # --- curl ---------------------------------------------------------------------------

    def url(self, name=''):
        return 'ftp://tester:secret@127.0.0.1:%d/%s' % (self.host.port, name)

    def curl(self, *args):
        command = ['curl', '--silent', '--show-error', '--max-time', str(CURL_TIMEOUT),
                   '--disable-epsv', '--disable-eprt', *args]
        result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=CURL_TIMEOUT + 10)
        if result.returncode != 0:
            self.fail('%s failed (%d): %s' % (' '.join(command), result.returncode,
                                              result.stderr.decode(errors='replace')))
        return result

    @staticmethod
    def curl_mode(active):
        return ('--ftp-port', '127.0.0.1') if active else ('--ftp-pasv',)


# =========================================================================================
# Transfers


class TransferTest(HostTestCase):
    """Downloads and uploads of every chunk-boundary size, passive and active, both clients."""

    @classmethod
    def prepare_root(cls, root):
        cls.files = {}
        for seed, size in enumerate(SMALL_SIZES + (BIG_SIZE,)):
            name = 'down-%d.bin' % size
            cls.files[name] = payload(size, seed)
            with open(os.path.join(root, name), 'wb') as f:
                f.write(cls.files[name])
        os.mkdir(os.path.join(root, 'sub'))

    def check_upload(self, name, data):
        # An empty upload stores an empty file, like any other.
        self.assertEqual(sha256(self.read(name)), sha256(data), name)

    def test_ftplib_downloads(self):
        for passive in (True, False):
            ftp = self.login(passive)
            for size in SMALL_SIZES:
                with self.subTest(passive=passive, size=size):
                    name = 'down-%d.bin' % size
                    data, final = self.retr(ftp, 'RETR ' + name)
                    self.assertEqual(final, '226 File sent ok')
                    self.assertEqual(sha256(data), sha256(self.files[name]))
            ftp.quit()

    def test_ftplib_uploads(self):
        for passive in (True, False):
            ftp = self.login(passive)
            for size in SMALL_SIZES:
                with self.subTest(passive=passive, size=size):
                    name = 'up-ftplib-%s-%d.bin' % ('pasv' if passive else 'port', size)
                    data = payload(size, 100 + size)
                    self.assertEqual(self.stor(ftp, 'STOR ' + name, data), '226 File received ok')
                    self.check_upload(name, data)
            ftp.quit()

    def test_curl_downloads(self):
        for active in (False, True):
            for size in SMALL_SIZES:
                with self.subTest(active=active, size=size):
                    name = 'down-%d.bin' % size
                    out = self.curl(*self.curl_mode(active), self.url(name)).stdout
                    self.assertEqual(sha256(out), sha256(self.files[name]))

    def test_curl_uploads(self):
        source = tempfile.NamedTemporaryFile(prefix='orvane-e2e-up-')
        self.addCleanup(source.close)
        for active in (False, True):
            for size in SMALL_SIZES:
                with self.subTest(active=active, size=size):
                    name = 'up-curl-%s-%d.bin' % ('port' if active else 'pasv', size)
                    data = payload(size, 200 + size)
                    source.seek(0)
                    source.truncate()
                    source.write(data)
                    source.flush()
                    self.curl(*self.curl_mode(active), '-T', source.name, self.url(name))
                    self.check_upload(name, data)

    def test_commands_between_transfer_command_and_connection(self):
        # The client connects to the passive port only after other commands: the transfer
        # still runs once the connection comes.
        ftp = self.login()
        name = 'down-2049.bin'
        _, port = ftplib.parse227(self.cmd(ftp, 'PASV'))
        self.assertEqual(self.cmd(ftp, 'RETR ' + name), '150 Opening data connection for %s.' % name)
        self.assertEqual(self.cmd(ftp, 'NOOP'), '200 Noop command successful.')
        self.assertEqual(self.cmd(ftp, 'TYPE I'), '200 Type set to I.')
        with socket.create_connection(('127.0.0.1', port), timeout=TIMEOUT) as conn:
            got = bytearray()
            while chunk := conn.recv(65536):
                got += chunk
        self.assertEqual(bytes(got), self.files[name])
        self.assertEqual(ftp.getmultiline(), '226 File sent ok')
        _, port = ftplib.parse227(self.cmd(ftp, 'PASV'))
        self.assertEqual(self.cmd(ftp, 'STOR late.bin'), '150 Opening data connection for late.bin.')
        self.assertEqual(self.cmd(ftp, 'PWD'), '257 "C:/" is current directory.')
        with socket.create_connection(('127.0.0.1', port), timeout=TIMEOUT) as conn:
            conn.sendall(b'late upload')
        self.assertEqual(ftp.getmultiline(), '226 File received ok')
        self.assertEqual(self.read('late.bin'), b'late upload')
        ftp.quit()

    def test_ten_mebibytes(self):
        big = self.files['down-%d.bin' % BIG_SIZE]
        # ftplib: passive download, active upload.
        ftp = self.login(passive=True)
        data, final = self.retr(ftp, 'RETR down-%d.bin' % BIG_SIZE)
        self.assertEqual(final, '226 File sent ok')
        self.assertEqual(sha256(data), sha256(big))
        ftp.set_pasv(False)
        self.assertEqual(self.stor(ftp, 'STOR big-ftplib.bin', big), '226 File received ok')
        self.assertEqual(sha256(self.read('big-ftplib.bin')), sha256(big))
        ftp.quit()
        # curl: active download, passive upload.
        out = self.curl(*self.curl_mode(True), self.url('down-%d.bin' % BIG_SIZE)).stdout
        self.assertEqual(sha256(out), sha256(big))
        self.curl(*self.curl_mode(False), '-T', self.path('down-%d.bin' % BIG_SIZE),
                  self.url('big-curl.bin'))
        self.assertEqual(sha256(self.read('big-curl.bin')), sha256(big))

    def test_replies_and_connection_order(self):
        ftp = self.login()
        name = 'down-2049.bin'
        for active, after in ((False, False), (False, True), (True, False)):
            with self.subTest(active=active, connect_after_reply=after):
                first, data, final = self.transfer(ftp, 'RETR ' + name, active=active,
                                                   connect_after_reply=after)
                self.assertEqual(first, '150 Opening data connection for %s.' % name)
                self.assertEqual(data, self.files[name])
                self.assertEqual(final, '226 File sent ok')
        # An empty upload over an existing file leaves an empty file, not the old content.
        self.write('replies.bin', b'old content')
        first, _, final = self.transfer(ftp, 'STOR replies.bin', upload=b'')
        self.assertEqual((first, final),
                         ('150 Opening data connection for replies.bin.', '226 File received ok'))
        self.assertEqual(self.read('replies.bin'), b'')
        # Missing files and directories are not sent. The data connection the client made
        # before the refused command closes without a reply of its own.
        self.assertEqual(self.transfer(ftp, 'RETR nothere.bin')[0],
                         '550 nothere.bin : No Such File or Directory.')
        self.assertEqual(self.transfer(ftp, 'RETR sub')[0], '550 sub : No Such File or Directory.')
        self.assertEqual(self.cmd(ftp, 'NOOP'), '200 Noop command successful.')
        # Bytes pass unchanged whatever TYPE says (ftplib's retrbinary would send TYPE I).
        self.assertEqual(self.cmd(ftp, 'TYPE A'), '200 Type set to A.')
        self.assertEqual(self.transfer(ftp, 'RETR ' + name)[1], self.files[name])
        self.assertEqual(self.transfer(ftp, 'STOR ascii.bin', upload=b'a\r\nb\nc\r')[2],
                         '226 File received ok')
        self.assertEqual(self.read('ascii.bin'), b'a\r\nb\nc\r')
        ftp.quit()


# =========================================================================================
# Restart, append, abort


class ResumeAppendTest(HostTestCase):

    def test_rest_then_retr(self):
        data = self.write('rest-retr.bin', payload(5000, 1))
        ftp = self.login()
        for rest in (1, 2047, 2048, 2049, 4999, 5000, 9000):
            with self.subTest(rest=rest):
                got, final = self.retr(ftp, 'RETR rest-retr.bin', rest=rest)
                self.assertEqual(final, '226 File sent ok')
                self.assertEqual(got, data[rest:])
        # The offset is used once: the next RETR starts at 0 again.
        self.assertEqual(self.retr(ftp, 'RETR rest-retr.bin')[0], data)
        ftp.set_pasv(False)
        self.assertEqual(self.retr(ftp, 'RETR rest-retr.bin', rest=3000)[0], data[3000:])
        ftp.quit()

    def test_rest_answers(self):
        ftp = self.login()
        for value in ('0', '-5'):
            self.assertEqual(self.cmd(ftp, 'REST ' + value),
                             '501 Required byte offset parameter bad or missing.')
        for value in ('abc', '', '12x'):
            self.assertTrue(self.cmd(ftp, 'REST ' + value).startswith(
                '501 Syntax error in parameter: '), value)
        # Offsets beyond 32 bits are kept whole.
        self.assertEqual(self.cmd(ftp, 'REST 5000000000'),
                         '350 REST supported. Ready to resume at byte offset 5000000000.')
        ftp.quit()

    def test_rest_then_stor_keeps_the_head(self):
        ftp = self.login()
        # Overwrites from the offset on without truncating what lies beyond.
        self.write('rest-stor.bin', b'A' * 3000)
        self.assertEqual(self.cmd(ftp, 'REST 100'),
                         '350 REST supported. Ready to resume at byte offset 100.')
        first, _, final = self.transfer(ftp, 'STOR rest-stor.bin', upload=b'B' * 50)
        self.assertEqual((first[:3], final), ('150', '226 File received ok'))
        self.assertEqual(self.read('rest-stor.bin'), b'A' * 100 + b'B' * 50 + b'A' * 2850)
        # Resuming an interrupted upload, active: the tail across several chunks.
        whole = payload(7000, 2)
        self.write('rest-stor2.bin', whole[:2500])
        ftp.sendcmd('REST 2500')
        first, _, final = self.transfer(ftp, 'STOR rest-stor2.bin', upload=whole[2500:],
                                        active=True)
        self.assertEqual(final, '226 File received ok')
        self.assertEqual(sha256(self.read('rest-stor2.bin')), sha256(whole))
        # The offset is used once: a plain STOR replaces the file.
        self.assertEqual(self.stor(ftp, 'STOR rest-stor2.bin', b'new'), '226 File received ok')
        self.assertEqual(self.read('rest-stor2.bin'), b'new')
        ftp.quit()

    def test_curl_resume_both_directions(self):
        whole = self.write('resume-down.bin', payload(10000, 3))
        work = tempfile.mkdtemp(prefix='orvane-e2e-curl-')
        self.addCleanup(shutil.rmtree, work, True)
        for active in (False, True):
            with self.subTest(direction='download', active=active):
                local = os.path.join(work, 'down-%s.bin' % active)
                with open(local, 'wb') as f:
                    f.write(whole[:4097])
                self.curl(*self.curl_mode(active), '-C', '-', '-o', local,
                          self.url('resume-down.bin'))
                with open(local, 'rb') as f:
                    self.assertEqual(sha256(f.read()), sha256(whole))
            with self.subTest(direction='upload', active=active):
                name = 'resume-up-%s.bin' % active
                self.write(name, whole[:3001])
                self.curl(*self.curl_mode(active), '-C', '-', '-T', self.path('resume-down.bin'),
                          self.url(name))
                self.assertEqual(sha256(self.read(name)), sha256(whole))

    def test_appe(self):
        ftp = self.login()
        head, tail = payload(2500, 4), payload(3000, 5)
        self.write('appe.bin', head)
        self.assertEqual(self.stor(ftp, 'APPE appe.bin', tail), '226 File received ok')
        self.assertEqual(self.read('appe.bin'), head + tail)
        # APPE ignores REST and always writes at the end.
        ftp.sendcmd('REST 10')
        self.assertEqual(self.transfer(ftp, 'APPE appe.bin', upload=b'xyz', active=True)[2],
                         '226 File received ok')
        self.assertEqual(self.read('appe.bin'), head + tail + b'xyz')
        ftp.quit()
        # curl's --append, active.
        local = tempfile.NamedTemporaryFile(prefix='orvane-e2e-appe-')
        self.addCleanup(local.close)
        local.write(b'curl')
        local.flush()
        self.curl(*self.curl_mode(True), '--append', '-T', local.name, self.url('appe.bin'))
        self.assertEqual(self.read('appe.bin'), head + tail + b'xyz' + b'curl')

    def test_waiting_appe_and_stor_of_two_sessions(self):
        # Two sessions wait for their passive connections, one to append and one to store;
        # each gets its own kind of transfer whatever the other did last.
        self.write('two-appe.bin', b'head-')
        self.write('two-stor.bin', b'old content')
        appender, storer = self.login(), self.login()
        _, appe_port = ftplib.parse227(self.cmd(appender, 'PASV'))
        self.assertEqual(self.cmd(appender, 'APPE two-appe.bin')[:3], '150')
        _, stor_port = ftplib.parse227(self.cmd(storer, 'PASV'))
        self.assertEqual(self.cmd(storer, 'STOR two-stor.bin')[:3], '150')
        with socket.create_connection(('127.0.0.1', appe_port), timeout=TIMEOUT) as conn:
            conn.sendall(b'tail')
        self.assertEqual(appender.getmultiline(), '226 File received ok')
        with socket.create_connection(('127.0.0.1', stor_port), timeout=TIMEOUT) as conn:
            conn.sendall(b'new')
        self.assertEqual(storer.getmultiline(), '226 File received ok')
        self.assertEqual(self.read('two-appe.bin'), b'head-tail')
        self.assertEqual(self.read('two-stor.bin'), b'new')
        appender.quit()
        storer.quit()

    def test_appe_to_missing_file(self):
        ftp = self.login()
        for active in (False, True):
            with self.subTest(active=active):
                first, _, final = self.transfer(ftp, 'APPE missing.bin', upload=payload(5000, 6),
                                                active=active)
                self.assertEqual(first, '150 Opening data connection for missing.bin.')
                # The reason names the file that could not be opened.
                self.assertRegex(final, r'^426 Connection closed; .*C:\\missing\.bin.*\.$')
                self.assertFalse(os.path.exists(self.path('missing.bin')))
        # The session goes on.
        self.assertEqual(self.stor(ftp, 'STOR after-appe.bin', b'ok'), '226 File received ok')
        ftp.quit()

    def test_stor_onto_read_only_file_fails_and_keeps_it(self):
        self.write('locked.bin', b'keep me')
        os.chmod(self.path('locked.bin'), 0o444)
        ftp = self.login()
        first, _, final = self.transfer(ftp, 'STOR locked.bin', upload=b'overwrite')
        self.assertEqual(first, '150 Opening data connection for locked.bin.')
        self.assertRegex(final, r'^426 Connection closed; .+\.$')
        self.assertEqual(self.read('locked.bin'), b'keep me')
        ftp.quit()


class AbortTest(HostTestCase):

    @classmethod
    def prepare_root(cls, root):
        cls.big = payload(BIG_SIZE, 7)
        with open(os.path.join(root, 'big.bin'), 'wb') as f:
            f.write(cls.big)
        cls.small = payload(3000, 8)
        with open(os.path.join(root, 'small.bin'), 'wb') as f:
            f.write(cls.small)

    def read_replies_until(self, ftp, code):
        """Reads replies until one with the given code; returns them all."""
        replies = []
        while not replies or not replies[-1].startswith(code):
            replies.append(ftp.getmultiline())
            self.assertLess(len(replies), 5, replies)
        return replies

    def test_abor_during_download_then_transfer_again(self):
        for active in (False, True):
            with self.subTest(active=active):
                ftp = self.login(passive=not active)
                conn = ftp.transfercmd('RETR big.bin')
                received = 0
                while received < 100000:
                    chunk = conn.recv(65536)
                    self.assertTrue(chunk)
                    received += len(chunk)
                # The client stops reading; the server's send queue fills up.
                ftp.putcmd('ABOR')
                self.assertEqual(self.read_replies_until(ftp, '225'),
                                 ['501 Cannot RETR. ABORT requested by client',
                                  '225 ABOR command successful.'])
                conn.close()
                data, final = self.retr(ftp, 'RETR small.bin')
                self.assertEqual((data, final), (self.small, '226 File sent ok'))
                data, final = self.retr(ftp, 'RETR big.bin')
                self.assertEqual(sha256(data), sha256(self.big))
                ftp.quit()

    def test_abor_during_upload(self):
        # ABOR acts on an established data connection only (a passive listener still waiting
        # is left alone). Bytes arriving in the file show that the server has the connection.
        ftp = self.login(passive=False)
        conn = ftp.transfercmd('STOR aborted.bin')
        conn.sendall(payload(300000, 9))
        deadline = time.monotonic() + TIMEOUT
        while not (os.path.exists(self.path('aborted.bin')) and
                   os.path.getsize(self.path('aborted.bin')) > 0):
            self.assertLess(time.monotonic(), deadline, 'no byte of the upload was stored')
            time.sleep(0.01)
        ftp.putcmd('ABOR')
        self.assertEqual(self.read_replies_until(ftp, '225'),
                         ['426 Connection closed; ABORT requested by client.',
                          '225 ABOR command successful.'])
        conn.close()
        self.assertEqual(self.stor(ftp, 'STOR after-abort.bin', self.small),
                         '226 File received ok')
        self.assertEqual(self.read('after-abort.bin'), self.small)
        ftp.quit()

    def test_urgent_abor_from_ftplib(self):
        # ftplib sends ABOR as urgent data; its last byte must stay in the command stream.
        ftp = self.login()
        conn = ftp.transfercmd('RETR big.bin')
        self.assertTrue(conn.recv(65536))
        with self.assertRaises(ftplib.error_proto) as caught:
            ftp.abort()  # expects 225/226/426 first; the download's own answer comes first
        self.assertEqual(str(caught.exception), '501 Cannot RETR. ABORT requested by client')
        self.assertEqual(ftp.getmultiline(), '225 ABOR command successful.')
        conn.close()
        self.assertEqual(self.cmd(ftp, 'NOOP'), '200 Noop command successful.')
        ftp.quit()

    def test_abor_without_transfer(self):
        ftp = self.login()
        self.assertEqual(self.cmd(ftp, 'ABOR'), '225 ABOR command successful.')
        self.assertEqual(self.cmd(ftp, 'NOOP'), '200 Noop command successful.')
        ftp.quit()


# =========================================================================================
# Listings

OLD = calendar.timegm((2001, 5, 6, 7, 8, 0))  # shown as "May 06  2001"
CURRENT = calendar.timegm((THIS_YEAR, 1, 2, 3, 4, 0))  # shown as "Jan 02 03:04"

# name -> (kind, size, read-only, mtime) of the entries of C:\list\
LIST_TREE = {
    'a.txt': ('file', 5, False, CURRENT),
    'b.TXT': ('file', 0, False, OLD),
    'old.txt': ('file', 7, False, OLD),
    'ro.txt': ('file', 4, True, OLD),
    'TOOL.EXE': ('file', 10, True, CURRENT),
    'run.com': ('file', 3, False, CURRENT),
    'GO.Bat': ('file', 2, False, OLD),
    'd': ('dir', 0, False, OLD),
    'X.COM': ('dir', 0, False, CURRENT),
    '.hidden': ('file', 1, False, CURRENT),
    '.hdir': ('dir', 0, False, OLD),
}

# The rows of LIST list/ byte for byte.
ROWS = {
    '.': 'drw-rw-rw-   1 ftp      ftp            0 Jan 02 03:04 .\r\n',
    '..': 'drw-rw-rw-   1 ftp      ftp            0 May 06  2001 ..\r\n',
    'a.txt': '-rw-rw-rw-   1 ftp      ftp            5 Jan 02 03:04 a.txt\r\n',
    'b.TXT': '-rw-rw-rw-   1 ftp      ftp            0 May 06  2001 b.TXT\r\n',
    'old.txt': '-rw-rw-rw-   1 ftp      ftp            7 May 06  2001 old.txt\r\n',
    'ro.txt': '-r--r--r--   1 ftp      ftp            4 May 06  2001 ro.txt\r\n',
    'TOOL.EXE': '-r-xr-xr-x   1 ftp      ftp           10 Jan 02 03:04 TOOL.EXE\r\n',
    'run.com': '-rwxrwxrwx   1 ftp      ftp            3 Jan 02 03:04 run.com\r\n',
    'GO.Bat': '-rwxrwxrwx   1 ftp      ftp            2 May 06  2001 GO.Bat\r\n',
    'd': 'drw-rw-rw-   1 ftp      ftp            0 May 06  2001 d\r\n',
    'X.COM': 'drwxrwxrwx   1 ftp      ftp            0 Jan 02 03:04 X.COM\r\n',
    '.hidden': '-rw-rw-rw-   1 ftp      ftp            1 Jan 02 03:04 .hidden\r\n',
    '.hdir': 'drw-rw-rw-   1 ftp      ftp            0 May 06  2001 .hdir\r\n',
}


def make_listing_tree(root):
    """C:\\list\\ with LIST_TREE, C:\\empty\\; every time is set last, root included."""
    base = os.path.join(root, 'list')
    os.mkdir(base)
    os.mkdir(os.path.join(root, 'empty'))
    for name, (kind, size, read_only, mtime) in LIST_TREE.items():
        path = os.path.join(base, name)
        if kind == 'dir':
            os.mkdir(path)
        else:
            with open(path, 'wb') as f:
                f.write(b'x' * size)
        if read_only:
            os.chmod(path, 0o444)
        os.utime(path, (mtime, mtime))
    os.utime(base, (CURRENT, CURRENT))
    os.utime(os.path.join(root, 'empty'), (CURRENT, CURRENT))
    os.utime(root, (OLD, OLD))


class ListingBase(HostTestCase):

    @classmethod
    def prepare_root(cls, root):
        make_listing_tree(root)

    def listing(self, ftp, command, active=False):
        first, data, final = self.transfer(ftp, command, active=active)
        self.assertEqual(first, '150 Opening data connection for directory list.')
        self.assertEqual(final, '226 File sent ok')
        return data.decode('latin-1')

    def assertRows(self, text, names, line_end='\r\n'):
        """The listing is exactly the rows of these names, each ended by CR LF (curl turns
        the line ends of a listing into LF)."""
        self.assertTrue(text.endswith(line_end), repr(text))
        rows = [row + '\r\n' for row in text.split(line_end)[:-1]]
        self.assertEqual(sorted(rows), sorted(ROWS[n] for n in names))


class ListingTest(ListingBase):

    def test_list_directory_contents(self):
        ftp = self.login()
        everything = ['.', '..'] + list(LIST_TREE)
        self.assertRows(self.listing(ftp, 'LIST list/'), everything)
        self.assertRows(self.listing(ftp, 'LIST list/', active=True), everything)
        # The same after CWD, with an empty argument.
        ftp.cwd('list')
        self.assertRows(self.listing(ftp, 'LIST'), everything)
        ftp.quit()

    def test_list_argument_forms(self):
        ftp = self.login()
        # Without the closing slash the directory's own entry is listed.
        self.assertEqual(self.listing(ftp, 'LIST list'),
                         'drw-rw-rw-   1 ftp      ftp            0 Jan 02 03:04 list\r\n')
        self.assertRows(self.listing(ftp, 'LIST list/*.txt'), ['a.txt', 'b.TXT', 'old.txt',
                                                               'ro.txt'])
        self.assertRows(self.listing(ftp, 'LIST list/*.exe'), ['TOOL.EXE'])
        self.assertRows(self.listing(ftp, 'LIST list/ro.txt'), ['ro.txt'])
        self.assertRows(self.listing(ftp, 'LIST empty/'), ['.', '..'])
        ftp.quit()

    def test_list_not_found(self):
        ftp = self.login()
        self.assertEqual(self.listing(ftp, 'LIST nothing'), 'C:\\nothing not found\r\n')
        self.assertEqual(self.listing(ftp, 'LIST list/*.zip'), 'C:\\list\\*.zip not found\r\n')
        self.assertEqual(self.listing(ftp, 'LIST nothing/'), 'C:\\nothing\\*.* not found\r\n')
        # Options are taken as a name.
        self.assertEqual(self.listing(ftp, 'LIST -la'), 'C:\\-la not found\r\n')
        ftp.quit()

    def test_nlst(self):
        ftp = self.login()
        text = self.listing(ftp, 'NLST list/')
        self.assertTrue(text.endswith('\r\n'))
        self.assertEqual(sorted(text.split('\r\n')[:-1]), sorted(['.', '..'] + list(LIST_TREE)))
        self.assertEqual(sorted(ftp.nlst('list/*.txt')), ['a.txt', 'b.TXT', 'old.txt', 'ro.txt'])
        ftp.quit()

    def test_curl_listings(self):
        out = self.curl(self.url('list/')).stdout.decode('latin-1')
        self.assertRows(out, ['.', '..'] + list(LIST_TREE), line_end='\n')
        out = self.curl('--list-only', *self.curl_mode(True), self.url('list/')).stdout
        self.assertEqual(sorted(out.decode().split('\n')[:-1]),
                         sorted(['.', '..'] + list(LIST_TREE)))


class HiddenListingTest(ListingBase):
    """A host that hides hidden entries: LIST leaves them out, NLST still names them."""

    host_options = ('--classic', '--hide-hidden')

    def test_hidden_entries(self):
        ftp = self.login()
        visible = ['.', '..'] + [n for n in LIST_TREE if not n.startswith('.')]
        self.assertRows(self.listing(ftp, 'LIST list/'), visible)
        names = self.listing(ftp, 'NLST list/').split('\r\n')[:-1]
        self.assertIn('.hidden', names)
        self.assertIn('.hdir', names)
        # Named directly, a hidden entry is still left out: nothing is written at all.
        self.assertEqual(self.listing(ftp, 'LIST list/.hidden'),
                         'C:\\list\\.hidden not found\r\n')
        ftp.quit()


# =========================================================================================
# File commands


class FileCommandTest(HostTestCase):
    """Every answer of DELE, SIZE, RNFR, RNTO, MKD and RMD, with the resolved local paths."""

    def session_in(self, directory):
        self.make_dir(directory)
        ftp = self.login()
        ftp.cwd(directory)
        return ftp

    def test_dele(self):
        ftp = self.session_in('dele')
        self.write('dele/f.txt', b'1')
        self.make_dir('dele/empty')
        self.make_dir('dele/full')
        self.write('dele/full/x', b'')
        self.write('dele/ro.txt', b'')
        os.chmod(self.path('dele/ro.txt'), 0o444)
        self.assertEqual(self.cmd(ftp, 'DELE f.txt'), "250 File/Dir 'C:\\dele\\f.txt' deleted.")
        self.assertFalse(os.path.exists(self.path('dele/f.txt')))
        self.assertEqual(self.cmd(ftp, 'DELE empty'), "250 File/Dir 'C:\\dele\\empty' deleted.")
        self.assertFalse(os.path.exists(self.path('dele/empty')))
        self.assertEqual(self.cmd(ftp, 'DELE full'), "450 File/Dir 'C:\\dele\\full' can't be deleted.")
        self.assertEqual(self.cmd(ftp, 'DELE ro.txt'),
                         "450 File/Dir 'C:\\dele\\ro.txt' can't be deleted.")
        self.assertTrue(os.path.exists(self.path('dele/ro.txt')))
        self.assertEqual(self.cmd(ftp, 'DELE f.txt'),
                         "550 'C:\\dele\\f.txt': no such file or directory.")
        self.assertEqual(self.cmd(ftp, 'DELE /dele/full/x'), "250 File/Dir 'C:\\dele\\full\\x' deleted.")
        self.assertEqual(self.cmd(ftp, 'DELE'), '501 Syntax error in parameter.')
        ftp.quit()

    def test_size(self):
        ftp = self.session_in('size')
        self.write('size/f.bin', b'z' * 2049)
        self.make_dir('size/dir')
        self.assertEqual(self.cmd(ftp, 'SIZE f.bin'), '213 2049')
        self.assertEqual(self.cmd(ftp, 'SIZE F.BIN'), '213 2049')
        self.assertEqual(self.cmd(ftp, 'SIZE *.bin'), '213 2049')
        self.assertEqual(self.cmd(ftp, 'SIZE nothere'), '550 Command failed: File not found.')
        self.assertEqual(self.cmd(ftp, 'SIZE dir'), '550 Command failed: File not found.')
        self.assertEqual(self.cmd(ftp, 'SIZE'), '501 Syntax error in parameter.')
        ftp.quit()

    def test_rnfr_rnto(self):
        ftp = self.session_in('ren')
        self.write('ren/a', b'a')
        self.write('ren/taken', b't')
        self.make_dir('ren/into')
        self.assertEqual(self.cmd(ftp, 'RNFR a'), '350 File exists, ready for destination name.')
        self.assertEqual(self.cmd(ftp, 'RNTO taken'), "553 'C:\\ren\\taken': file already exists.")
        self.assertEqual(self.read('ren/taken'), b't')
        self.assertEqual(self.cmd(ftp, 'RNTO'), '501 Syntax error in parameter.')
        # A refused RNFR keeps the earlier source.
        self.assertEqual(self.cmd(ftp, 'RNFR nothere'), "550 'C:\\ren\\nothere': no such file or directory.")
        self.assertEqual(self.cmd(ftp, 'RNTO b'), "250 File 'C:\\ren\\a' renamed to 'C:\\ren\\b'.")
        self.assertEqual(self.read('ren/b'), b'a')
        # The source is kept after RNTO; it is gone now.
        self.assertEqual(self.cmd(ftp, 'RNTO c'), "550 'C:\\ren\\a': no such file or directory.")
        # Into another directory, and a directory itself.
        ftp.sendcmd('RNFR b')
        self.assertEqual(self.cmd(ftp, 'RNTO into/b2'),
                         "250 File 'C:\\ren\\b' renamed to 'C:\\ren\\into\\b2'.")
        self.assertEqual(self.read('ren/into/b2'), b'a')
        ftp.sendcmd('RNFR into')
        self.assertEqual(self.cmd(ftp, 'RNTO moved'),
                         "250 File 'C:\\ren\\into' renamed to 'C:\\ren\\moved'.")
        self.assertTrue(os.path.isdir(self.path('ren/moved')))
        # Into a directory that does not exist.
        ftp.sendcmd('RNFR taken')
        self.assertEqual(self.cmd(ftp, 'RNTO nodir/x'), "450 File 'C:\\ren\\taken' can't be renamed.")
        self.assertEqual(self.cmd(ftp, 'RNFR'), '501 Syntax error is parameter.')
        ftp.quit()

    def test_rnto_without_rnfr(self):
        # Refused even before login.
        ftp = ftplib.FTP()
        ftp.connect('127.0.0.1', self.host.port, timeout=TIMEOUT)
        self.addCleanup(ftp.close)
        self.assertEqual(self.cmd(ftp, 'RNTO x'), '550 Bad sequence of commands.')
        self.assertEqual(self.cmd(ftp, 'DELE x'), '530 Please login with USER and PASS.')
        ftp.login('tester', 'secret')
        self.assertEqual(self.cmd(ftp, 'RNTO x'), '550 Bad sequence of commands.')
        ftp.quit()

    def test_mkd(self):
        ftp = self.session_in('mkd')
        self.write('mkd/file', b'')
        self.assertEqual(self.cmd(ftp, 'MKD new'), "257 'C:\\mkd\\new': directory created.")
        self.assertTrue(os.path.isdir(self.path('mkd/new')))
        self.assertEqual(self.cmd(ftp, 'MKD new'),
                         "550 'C:\\mkd\\new': file or directory already exists.")
        self.assertEqual(self.cmd(ftp, 'MKD file'),
                         "550 'C:\\mkd\\file': file or directory already exists.")
        self.assertEqual(self.cmd(ftp, 'MKD a/b'), "550 'C:\\mkd\\a\\b': can't create directory.")
        self.assertFalse(os.path.exists(self.path('mkd/a')))
        self.assertEqual(self.cmd(ftp, 'MKD new/b'), "257 'C:\\mkd\\new\\b': directory created.")
        self.assertEqual(self.cmd(ftp, 'MKD'), '501 Syntax error in parameter.')
        ftp.quit()

    def test_rmd(self):
        ftp = self.session_in('rmd')
        self.make_dir('rmd/empty')
        self.make_dir('rmd/full')
        self.write('rmd/full/x', b'')
        self.write('rmd/file', b'')
        self.make_dir('rmd/.hdir')
        self.assertEqual(self.cmd(ftp, 'RMD empty'), "250 'C:\\rmd\\empty': directory removed.")
        self.assertFalse(os.path.exists(self.path('rmd/empty')))
        self.assertEqual(self.cmd(ftp, 'RMD empty'), "550 'C:\\rmd\\empty': no such directory.")
        self.assertEqual(self.cmd(ftp, 'RMD full'), "550 'C:\\rmd\\full': can't remove directory.")
        self.assertEqual(self.cmd(ftp, 'RMD file'), "550 'C:\\rmd\\file': can't remove directory.")
        self.assertTrue(os.path.exists(self.path('rmd/file')))
        # Hidden directories are not found.
        self.assertEqual(self.cmd(ftp, 'RMD .hdir'), "550 'C:\\rmd\\.hdir': no such directory.")
        self.assertTrue(os.path.isdir(self.path('rmd/.hdir')))
        self.assertEqual(self.cmd(ftp, 'RMD'), '501 Syntax error in parameter.')
        ftp.quit()


# =========================================================================================
# Who may use the data connections


class DataConnectionSecurityTest(HostTestCase):

    @classmethod
    def prepare_root(cls, root):
        cls.data = payload(5000, 10)
        with open(os.path.join(root, 'f.bin'), 'wb') as f:
            f.write(cls.data)

    def test_port_only_to_the_clients_own_address(self):
        ftp = self.login()
        listener = socket.create_server(('127.0.0.1', 0))
        self.addCleanup(listener.close)
        listener.settimeout(TIMEOUT)
        port = listener.getsockname()[1]
        own = 'PORT 127,0,0,1,%d,%d' % (port >> 8, port & 255)
        self.assertEqual(self.cmd(ftp, own), '200 Port command successful.')
        for bad in ('10,1,2,3,4,5', '127,0,0,2,%d,%d' % (port >> 8, port & 255),
                    '127,0,0,1,256,1', '127,0,0,1,1,300', '127,0,0,1,x,1', '127;0,0,1,4,5'):
            with self.subTest(params=bad):
                self.assertEqual(self.cmd(ftp, 'PORT ' + bad), '501 Invalid PORT command.')
        # The refused commands changed nothing: the download still goes to our listener.
        self.assertEqual(self.cmd(ftp, 'RETR f.bin'), '150 Opening data connection for f.bin.')
        conn, peer = listener.accept()
        self.addCleanup(conn.close)
        self.assertEqual(peer[0], '127.0.0.1')
        conn.settimeout(TIMEOUT)
        got = bytearray()
        while chunk := conn.recv(65536):
            got += chunk
        self.assertEqual(bytes(got), self.data)
        self.assertEqual(ftp.getmultiline(), '226 File sent ok')
        ftp.quit()

    def test_stranger_on_passive_port_is_refused(self):
        ftp = self.login()
        _, port = ftplib.parse227(self.cmd(ftp, 'PASV'))
        self.assertEqual(self.cmd(ftp, 'RETR f.bin'), '150 Opening data connection for f.bin.')
        # Another local address connects first: it is dropped without data.
        stranger = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.addCleanup(stranger.close)
        stranger.settimeout(TIMEOUT)
        stranger.bind(('127.0.0.2', 0))
        stranger.connect(('127.0.0.1', port))
        try:
            self.assertEqual(stranger.recv(65536), b'')
        except ConnectionResetError:
            pass
        # The client's own connection still gets the file.
        conn = socket.create_connection(('127.0.0.1', port), timeout=TIMEOUT)
        self.addCleanup(conn.close)
        got = bytearray()
        while chunk := conn.recv(65536):
            got += chunk
        self.assertEqual(bytes(got), self.data)
        self.assertEqual(ftp.getmultiline(), '226 File sent ok')
        # An upload's passive port as well.
        _, port = ftplib.parse227(self.cmd(ftp, 'PASV'))
        stranger2 = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.addCleanup(stranger2.close)
        stranger2.settimeout(TIMEOUT)
        stranger2.bind(('127.0.0.2', 0))
        stranger2.connect(('127.0.0.1', port))
        self.assertEqual(self.cmd(ftp, 'STOR s.bin'), '150 Opening data connection for s.bin.')
        try:
            stranger2.sendall(b'intruder')
            stranger2.shutdown(socket.SHUT_WR)
            self.assertEqual(stranger2.recv(100), b'')
        except OSError:
            pass  # reset by the server, which may close before reading
        conn = socket.create_connection(('127.0.0.1', port), timeout=TIMEOUT)
        self.addCleanup(conn.close)
        conn.sendall(b'mine')
        conn.close()
        self.assertEqual(ftp.getmultiline(), '226 File received ok')
        self.assertEqual(self.read('s.bin'), b'mine')
        ftp.quit()


# =========================================================================================
# Clients that go away


class DataConnectionOrderTest(HostTestCase):
    """Data connections that come early, never come, or overlap the next command."""

    @classmethod
    def prepare_root(cls, root):
        cls.data = payload(5000, 11)
        with open(os.path.join(root, 'a.bin'), 'wb') as f:
            f.write(cls.data)
        open(os.path.join(root, 'empty.txt'), 'wb').close()

    def pasv_port(self, ftp):
        reply = self.cmd(ftp, 'PASV')
        self.assertTrue(reply.startswith('227 '), reply)
        return ftplib.parse227(reply)[1]

    def test_failed_listing_leaves_no_stream_for_the_next_transfers(self):
        ftp = self.login(passive=False)
        # No PORT yet: the listing cannot start its data connection.
        self.assertEqual(self.cmd(ftp, 'LIST'), '451 Failed: Connect: No Port Specified.')
        upload = payload(3000, 12)
        first, _, final = self.transfer(ftp, 'STOR fresh.bin', upload=upload)
        self.assertEqual(final, '226 File received ok')
        self.assertEqual(self.read('fresh.bin'), upload)
        _, data, final = self.transfer(ftp, 'RETR a.bin')
        self.assertEqual((data, final), (self.data, '226 File sent ok'))
        ftp.quit()

    def test_listing_never_connected_does_not_replace_the_next_download(self):
        ftp = self.login()
        port = self.pasv_port(ftp)
        self.assertEqual(self.cmd(ftp, 'LIST'), '150 Opening data connection for directory list.')
        self.assertEqual(self.cmd(ftp, 'RETR a.bin'), '150 Opening data connection for a.bin.')
        with socket.create_connection(('127.0.0.1', port), timeout=TIMEOUT) as conn:
            data = b''.join(iter(lambda: conn.recv(65536), b''))
        self.assertEqual(data, self.data)
        self.assertEqual(ftp.getmultiline(), '226 File sent ok')
        ftp.quit()

    def test_data_sent_before_stor_is_stored(self):
        ftp = self.login()
        port = self.pasv_port(ftp)
        early = payload(600, 13)
        with socket.create_connection(('127.0.0.1', port), timeout=TIMEOUT) as conn:
            conn.sendall(early)
            self.assertEqual(self.cmd(ftp, 'NOOP'), '200 Noop command successful.')
            self.assertEqual(self.cmd(ftp, 'STOR early.bin'),
                             '150 Opening data connection for early.bin.')
            conn.sendall(b'LATE')
        self.assertEqual(ftp.getmultiline(), '226 File received ok')
        self.assertEqual(self.read('early.bin'), early + b'LATE')
        ftp.quit()

    def test_passive_connection_closed_before_its_command_still_ends_the_transfer(self):
        ftp = self.login()
        port = self.pasv_port(ftp)
        socket.create_connection(('127.0.0.1', port), timeout=TIMEOUT).close()
        self.assertEqual(self.cmd(ftp, 'NOOP'), '200 Noop command successful.')
        self.assertEqual(self.cmd(ftp, 'STOR closed.bin'),
                         '150 Opening data connection for closed.bin.')
        self.assertEqual(ftp.getmultiline(), '226 File received ok')
        self.assertEqual(self.read('closed.bin'), b'')
        ftp.quit()

    def test_upload_never_overwrites_a_file_that_appeared_after_stor(self):
        ftp = self.login()
        port = self.pasv_port(ftp)
        self.assertEqual(self.cmd(ftp, 'STOR appeared.bin'),
                         '150 Opening data connection for appeared.bin.')
        self.write('appeared.bin', b'written by someone else')
        with socket.create_connection(('127.0.0.1', port), timeout=TIMEOUT) as conn:
            conn.sendall(b'upload')
        self.assertRegex(ftp.getmultiline(), r'^426 Connection closed; Cannot create file .*\.$')
        self.assertEqual(self.read('appeared.bin'), b'written by someone else')
        ftp.quit()

    def test_end_of_transfer_does_not_close_the_next_listener(self):
        ftp = self.login()
        port = self.pasv_port(ftp)
        with socket.create_connection(('127.0.0.1', port), timeout=TIMEOUT) as conn:
            wait_until_listener_closed(port)
            self.assertEqual(self.cmd(ftp, 'NOOP'), '200 Noop command successful.')
            # Both lines in one read: the download's deferred close must not reach the new
            # listener that PASV opens.
            ftp.sock.sendall(b'RETR empty.txt\r\nPASV\r\n')
            replies = [ftp.getmultiline() for _ in range(3)]
            self.assertEqual(conn.recv(100), b'')
        self.assertEqual(replies[:2], ['150 Opening data connection for empty.txt.',
                                       '226 File sent ok'])
        self.assertTrue(replies[2].startswith('227 '), replies)
        self.assertEqual(self.cmd(ftp, 'NOOP'), '200 Noop command successful.')
        with socket.create_connection(('127.0.0.1', ftplib.parse227(replies[2])[1]),
                                      timeout=TIMEOUT) as conn:
            self.assertEqual(self.cmd(ftp, 'RETR a.bin'), '150 Opening data connection for a.bin.')
            data = b''.join(iter(lambda: conn.recv(65536), b''))
        self.assertEqual((data, ftp.getmultiline()), (self.data, '226 File sent ok'))
        ftp.quit()


class VanishingClientTest(HostTestCase):
    """A client that disappears mid-transfer costs nothing lasting: others are served and
    every descriptor of its session is closed again."""

    @classmethod
    def prepare_root(cls, root):
        cls.big = payload(BIG_SIZE, 11)
        with open(os.path.join(root, 'big.bin'), 'wb') as f:
            f.write(cls.big)
        cls.small = payload(4000, 12)
        with open(os.path.join(root, 'small.bin'), 'wb') as f:
            f.write(cls.small)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.idle_fds = cls.host.fd_count()

    def assertServesOthers(self):
        ftp = self.login()
        data, final = self.retr(ftp, 'RETR small.bin')
        self.assertEqual((data, final), (self.small, '226 File sent ok'))
        ftp.quit()
        ftp.close()

    def assertDescriptorsReleased(self):
        wait_until(lambda: self.host.fd_count() == self.idle_fds,
                   'the host to be back at %d descriptors (has %d)'
                   % (self.idle_fds, self.host.fd_count()))

    def test_killed_curl_download(self):
        work = tempfile.mkdtemp(prefix='orvane-e2e-kill-')
        self.addCleanup(shutil.rmtree, work, True)
        out = os.path.join(work, 'partial.bin')
        curl = subprocess.Popen(['curl', '--silent', '--disable-epsv', '--limit-rate', '1M',
                                 '--max-time', str(CURL_TIMEOUT), '-o', out, self.url('big.bin')],
                                stdin=subprocess.DEVNULL)
        try:
            wait_until(lambda: os.path.exists(out) and os.path.getsize(out) > 100000,
                       'curl to receive data')
            self.assertServesOthers()  # while the slow download is running
        finally:
            curl.kill()
            curl.wait(timeout=TIMEOUT)
        self.assertServesOthers()
        self.assertDescriptorsReleased()

    def test_reset_mid_download(self):
        for passive in (True, False):
            with self.subTest(passive=passive):
                ftp = self.login(passive)
                conn = ftp.transfercmd('RETR big.bin')
                received = 0
                while received < 200000:
                    chunk = conn.recv(65536)
                    self.assertTrue(chunk)
                    received += len(chunk)
                reset_close(conn)
                ftp.file.close()
                reset_close(ftp.sock)
                self.assertServesOthers()
                self.assertDescriptorsReleased()

    def test_reset_mid_upload(self):
        for passive in (True, False):
            with self.subTest(passive=passive):
                ftp = self.login(passive)
                conn = ftp.transfercmd('STOR vanish.bin')
                conn.sendall(payload(MIB, 13))
                reset_close(conn)
                ftp.file.close()
                reset_close(ftp.sock)
                self.assertServesOthers()
                self.assertDescriptorsReleased()

    def test_data_closed_early_is_no_success(self):
        ftp = self.login()
        conn = ftp.transfercmd('RETR big.bin')
        self.assertTrue(conn.recv(65536))
        conn.close()
        ftp.putcmd('NOOP')
        # The server may see the NOOP before the closed data connection: the two replies come
        # in either order.
        replies = []
        while not (any(r.startswith('200') for r in replies) and
                   any(re.match(r'(426|501) ', r) for r in replies)):
            replies.append(ftp.getmultiline())
            self.assertLess(len(replies), 3, replies)
        self.assertFalse(any(r.startswith('226') for r in replies), replies)
        # The session goes on.
        data, final = self.retr(ftp, 'RETR small.bin')
        self.assertEqual((data, final), (self.small, '226 File sent ok'))
        ftp.quit()
        ftp.close()
        self.assertDescriptorsReleased()


def main():
    global HOST_BINARY
    HOST_BINARY, argv = binary_option('--host-binary')
    if shutil.which('curl') is None:
        sys.exit('curl is required (scripts/install-deps test installs it)')
    unittest.main(argv=argv, verbosity=2)


if __name__ == '__main__':
    main()
