#!/usr/bin/perl
# check-versions.pl SOURCE...: checks the version claims of the library's "版本：" lines against
# the tables the installed perl carries: which perl first shipped a module (at a version), and
# which features exist and which "use v5.NN" bundles switch them on. Prints one line per claim
# that does not hold (file:line: why) and exits non-zero if there was any.
use strict;
use warnings;
use utf8;
use Module::CoreList;
use feature ();

# Accepted by feature.pm and doing nothing any more, so a claim may still name them.
my %noop_features = (postderef => 1, lexical_subs => 1);

binmode STDOUT, ':raw';
my $failures = 0;
my $checked = 0;

sub fail { my ($where, $why) = @_; print "$where: $why\n"; ++$failures }

# "5.26" -> the perl version number CoreList uses for the first release of that series.
sub perl_number { my ($v) = @_; my ($maj, $min) = split /\./, $v; return sprintf '%d.%03d', $maj, $min }

sub series_of {    # 5.025001 -> "5.26" (a development release counts for the next stable one)
    my ($n) = @_;
    my $minor = int(($n - 5) * 1000 + 1e-6);
    $minor += 1 if $minor % 2;
    return "5.$minor";
}

for my $file (@ARGV) {
    open my $fh, '<:encoding(UTF-8)', $file or die "$file: $!\n";
    my ($name, @use);
    while (my $line = <$fh>) {
        chomp $line;
        my $where = "$file:$.";
        if ($line =~ /^\@function (\S+)/) { ($name, @use) = ($1); next }
        push @use, $line =~ /\buse ([A-Z][\w:]+)/g if $line =~ /^用法：/;
        next unless $line =~ /^版本：(.*)/;
        my $claim = $1;

        # "MODULE X.YY ... perl 5.NN": that perl ships the module at X.YY or later, and X.YY
        # first came with perl 5.NN.
        while ($claim =~ /([A-Z]\w*(?:::\w+)+) (\d+\.\d+)[^。；]*?perl (5\.\d+)/g) {
            my ($module, $version, $perl) = ($1, $2, $3);
            ++$checked;
            my $first = Module::CoreList->first_release($module, $version);
            if (!$first) {
                fail($where, "$module $version is in no perl release");
            } elsif (series_of($first) ne $perl) {
                fail($where, "$module $version first came with perl " . series_of($first) . ", not $perl");
            }
        }
        # "perl 5.NN 起自带" for a module the entry uses, when no module version is named: the
        # module first came with that perl.
        if ($claim =~ /perl (5\.\d+(?:\.\d+)?) 起自带/ && @use && $claim !~ /::\w+ \d/) {
            my $perl = $1;
            ++$checked;
            my $first = Module::CoreList->first_release($use[0]);
            my $series = $first ? series_of($first) : 'none';
            $series .= '.1' if $first && $first == 5.010001;
            fail($where, "$use[0] first came with perl $series, not $perl") unless $series eq $perl;
        }
        # "feature 'X'": the feature exists (or is kept as a no-op); with "use v5.NN" beside it,
        # that version's bundle switches it on.
        my @features = $claim =~ /feature '(\w+)'/g;
        for my $feature (@features) {
            ++$checked;
            fail($where, "no feature '$feature'")
                unless exists $feature::feature{$feature} || $noop_features{$feature};
        }
        if ($claim =~ /use v(5\.\d+)/) {
            my $bundle = $feature::feature_bundle{$1} // [];
            for my $feature (grep { exists $feature::feature{$_} } @features) {
                ++$checked;
                fail($where, "use v$1 does not switch on '$feature'")
                    unless grep { $_ eq $feature } @$bundle;
            }
        }
    }
}
print "$checked claims checked, $failures wrong\n";
exit($failures ? 1 : 0);
