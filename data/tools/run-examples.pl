#!/usr/bin/perl
# run-examples.pl [--fill] [--only NAME,...] SOURCE...: runs the example of every library entry the
# way the data test does (strict and warnings, an empty directory, standard input closed, 10 s,
# fresh pid/ipc/net namespaces when the machine allows) and shows where the output differs from
# the entry's "输出：" block. With --fill, each "输出：" block is rewritten from the real run (an
# entry whose output is marked "输出（示意）：" keeps its text).
use strict;
use warnings;
use File::Temp qw(tempdir);
use POSIX qw(WNOHANG);
use Getopt::Long;

binmode STDOUT, ':raw';
my $fill = 0;
my $only = '';
GetOptions('fill' => \$fill, 'only=s' => \$only) or die "bad options\n";
my %only = map { $_ => 1 } split /,/, $only;

my $sandbox = system("unshare --pid --fork --ipc --net --mount-proc true 2>/dev/null") == 0;
warn "no namespaces: running without them\n" unless $sandbox;

my @entries;    # { file, name, start, end (indexes of @function and @end lines) }
my %lines;      # file -> [lines]
for my $file (@ARGV) {
    open my $fh, '<:raw', $file or die "$file: $!\n";
    my @l = <$fh>;
    chomp @l;
    $lines{$file} = \@l;
    for (my $i = 0; $i < @l; ++$i) {
        next unless $l[$i] =~ /^\@function (\S+)/;
        my $e = { file => $file, name => $1, start => $i };
        ++$i while $i < @l && $l[$i] ne '@end';
        $e->{end} = $i;
        push @entries, $e if !%only || $only{ $e->{name} };
    }
}

sub example_of {
    my ($e) = @_;
    my $l = $lines{ $e->{file} };
    my ($code, $expected, $mode) = ('', undef, '');
    for (my $i = $e->{start} + 1; $i < $e->{end}; ++$i) {
        if ($l->[$i] eq '示例：') {
            $code .= substr($l->[$i], 4) . "\n" while $l->[++$i] =~ /^    / && $i < $e->{end};
            --$i;
        } elsif ($l->[$i] =~ /^输出(（示意）)?：$/) {
            $mode = $1 ? 'sketch' : 'exact';
            $expected = '';
            $expected .= substr($l->[$i], 4) . "\n" while $l->[++$i] =~ /^    / && $i < $e->{end};
            --$i;
        }
    }
    return ($code, $expected, $mode);
}

sub start_run {
    my ($e) = @_;
    my ($code) = example_of($e);
    my $dir = tempdir(CLEANUP => 1);
    open my $fh, '>:raw', "$dir/example.pl" or die $!;
    print $fh "use strict;\nuse warnings;\n", $code;
    close $fh;
    mkdir "$dir/work";
    my $pid = fork // die "fork: $!";
    if (!$pid) {
        chdir "$dir/work" or die $!;
        open STDIN, "<", "/dev/null";
        open STDOUT, '>', "$dir/out";
        open STDERR, '>', "$dir/err";
        my @cmd = ('perl', "$dir/example.pl");
        @cmd = ('unshare', '--pid', '--fork', '--ipc', '--net', '--mount-proc', 'sh', '-c',
            'ip link set lo up 2>/dev/null; "$0" "$@"', @cmd) if $sandbox;
        exec 'timeout', '10', @cmd;
        exit 127;
    }
    $e->{dir} = $dir;
    return $pid;
}

sub slurp { open my $fh, '<:raw', $_[0] or return ''; local $/; my $s = <$fh>; $s // '' }

my %running;
my @queue = @entries;
while (@queue || %running) {
    while (@queue && keys %running < 2) {
        my $e = shift @queue;
        $running{ start_run($e) } = $e;
    }
    my $pid = waitpid(-1, 0);
    my $e = delete $running{$pid} or next;
    $e->{rc} = $? >> 8;
    $e->{out} = slurp("$e->{dir}/out");
    $e->{err} = slurp("$e->{dir}/err");
}

my $bad = 0;
for my $e (@entries) {
    my (undef, $expected, $mode) = example_of($e);
    my @trouble;
    push @trouble, "exit $e->{rc}" if $e->{rc};
    push @trouble, 'no output' if $e->{out} eq '';
    push @trouble, 'stderr' if $e->{err} ne '';
    push @trouble, 'no 输出' if !defined $expected;
    push @trouble, 'differs' if $mode eq 'exact' && $expected ne $e->{out};
    next unless @trouble;
    ++$bad;
    print "== $e->{name} ($e->{file}:", $e->{start} + 1, "): @trouble\n";
    print "-- stdout\n$e->{out}" if $e->{out} ne '';
    print "-- stderr\n$e->{err}" if $e->{err} ne '';
}
print "$bad of ", scalar(@entries), " entries need a look\n";
exit 0 unless $fill;

# Rewrites the 输出 block of every exact or missing entry, bottom-up so indexes stay right.
for my $e (sort { $b->{start} <=> $a->{start} } @entries) {
    my (undef, undef, $mode) = example_of($e);
    next if $mode eq 'sketch' || $e->{rc} != 0;    # a failed run is shown, never written in
    my $l = $lines{ $e->{file} };
    my ($from, $to);
    for (my $i = $e->{start} + 1; $i < $e->{end}; ++$i) {
        if ($l->[$i] eq '输出：') {
            $from = $i;
            $to = $i + 1;
            ++$to while $to < $e->{end} && $l->[$to] =~ /^    /;
            last;
        }
    }
    if (!defined $from) {
        for (my $i = $e->{start} + 1; $i < $e->{end}; ++$i) {
            next unless $l->[$i] eq '示例：';
            $from = $i + 1;
            ++$from while $from < $e->{end} && $l->[$from] =~ /^    /;
            $to = $from;
            last;
        }
    }
    next unless defined $from;
    my $out = $e->{out};
    $out .= "\n" if $out ne '' && $out !~ /\n\z/;
    my @block = ('输出：', map { "    $_" } split /\n/, $out, -1);
    pop @block;    # the empty piece after the last line break
    splice @$l, $from, $to - $from, @block;
}
for my $file (@ARGV) {
    open my $fh, '>:raw', $file or die "$file: $!\n";
    print $fh map { "$_\n" } @{ $lines{$file} };
}
