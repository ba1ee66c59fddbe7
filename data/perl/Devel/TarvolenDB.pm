package Devel::TarvolenDB;
# Loaded by `perl -d:TarvolenDB=SOCKET`: perl calls DB::DB before the statements it is asked to,
# and this module answers the editor over the Unix socket SOCKET with one JSON object a line.
# The script's own standard input and output are never touched; all state lives in %DB::tv.
#
# Speed: while running, DB::DB is called only at lines carrying perl's own breakpoint flag (set
# through the magic of %{"_<file"}), so a run with breakpoints that are not hit costs nothing
# per statement. While perl is still compiling the program (BEGIN blocks, the top level of
# modules being used) $DB::trace keeps DB::DB called at every statement, because breakpoints in
# such code must be recognised before the whole file is compiled.

use strict;
use warnings;
use utf8;
no warnings 'once';
use Socket ();
use IO::Socket::UNIX ();
use JSON::PP ();
use Scalar::Util ();
use Cwd ();
use Encode ();
use B ();

our $VERSION = '1.0';

my $have_padwalker = eval { require PadWalker; 1 } ? 1 : 0;

sub import {
    my ( $class, @args ) = @_;
    my $path = join ',', @args;    # -d:Name=a,b passes the text split on commas
    DB::tv_connect($path);
}

package DB;    ## no critic (Modules::ProhibitMultiplePackages)

use strict;
use warnings;
use utf8;
no warnings qw(once redefine);

our ( $single, $trace, $signal, $sub, @args );
our %tv = (
    pid      => $$,
    mode     => 'run',     # run | into | over | out | runto
    depth    => 0,         # for over and out: the frame depth when the step began
    bps      => {},        # id => {file, line, cond, enabled, state, actual}
    byfile   => {},        # absolute file => {id => 1}
    armed    => {},        # perl's file name => {line => [ids]}
    absof    => {},        # perl's file name => absolute path
    handles  => [],        # values the editor may expand, valid until the script goes on
    entry    => 1,         # stop before the first statement of the run
    ondie    => 1,         # stop where an uncaught die happens
    encoding => 'utf-8',   # the script's own encoding, tried first for byte strings
    running  => 0,         # the program's run phase has begun
    inbuf    => '',
);
my $json = JSON::PP->new->utf8->allow_nonref->allow_unknown->allow_blessed;

sub tv_connect {
    my ($path) = @_;
    # $^P bit 0x01 would need a DB::sub through which every call is routed; stepping over and
    # out counts frames instead, so calls stay as fast as without the debugger.
    $^P &= ~0x01;
    my $sock = IO::Socket::UNIX->new( Type => Socket::SOCK_STREAM(), Peer => $path );
    if ( !$sock ) {
        print STDERR "Tarvolen debugger: cannot connect to $path: $!\n";
        return;
    }
    $tv{sock} = $sock;
    $tv{cwd}  = Cwd::getcwd();
    tv_send(
        {
            ev        => 'hello',
            pid       => $$,
            padwalker => $have_padwalker,
            perl      => sprintf( '%vd', $^V )
        }
    );
    # Options and breakpoints come first; "go" lets perl go on compiling the script.
    while ( my $msg = tv_read() ) {
        last if $msg->{cmd} eq 'go';
        tv_command( $msg, 0 );
    }
    $DB::postponed{'Devel::TarvolenDB'} = 1;
    tie %DB::postponed, 'Devel::TarvolenDB::Postponed';
    $SIG{__DIE__} = \&DB::tv_die_hook;
    *CORE::GLOBAL::fork = \&DB::tv_fork;
    $trace = 1;
}

# Defined before the script's own END blocks, so it runs after them: the program is ending (an
# exec never gets here, and the editor says the rest is not debugged).
END {
    tv_send( { ev => 'exit' } ) if $tv{sock} && $tv{pid} == $$;
}

# --- the channel ---

sub tv_send {
    my ($msg) = @_;
    my $sock = $tv{sock} or return;
    local *_;
    my $line = $json->encode($msg) . "\n";
    my $off  = 0;
    while ( $off < length $line ) {
        my $n = syswrite( $sock, $line, length($line) - $off, $off );
        if ( !defined $n ) {
            next if $!{EINTR};
            tv_detach();
            return;
        }
        $off += $n;
    }
}

# The next command, or undef when the channel has closed (the debugger then lets go).
sub tv_read {
    my $sock = $tv{sock} or return;
    local *_;
    while (1) {
        my $nl = index( $tv{inbuf}, "\n" );
        if ( $nl >= 0 ) {
            my $line = substr( $tv{inbuf}, 0, $nl + 1, '' );
            my $msg  = eval { $json->decode($line) };
            return $msg if ref $msg eq 'HASH' && defined $msg->{cmd};
            tv_send( { ev => 'error', code => 'protocol', detail => "$line" } );
            next;
        }
        my $n = sysread( $sock, $tv{inbuf}, 65536, length $tv{inbuf} );
        next if !defined $n && $!{EINTR};
        if ( !$n ) {
            tv_detach();
            return;
        }
    }
}

# The script goes on without the debugger: a forked child, or the editor gone.
sub tv_detach {
    close $tv{sock} if $tv{sock};
    delete $tv{sock};
    for my $file ( keys %{ $tv{armed} } ) {
        no strict 'refs';
        my $dbline = \%{"main::_<$file"};
        $dbline->{$_} = 0 for keys %{ $tv{armed}{$file} };
    }
    $tv{armed} = {};
    $tv{bps}   = {};
    $tv{mode}  = 'run';
    $tv{ondie} = 0;
    $single    = 0;
    $trace     = 0;
}

sub tv_fork {
    my $pid = CORE::fork();
    if ( defined $pid ) {
        if ( $pid == 0 ) {
            $tv{pid} = $$;
            tv_detach();
        }
        else {
            tv_send( { ev => 'forked', pid => $pid } );
        }
    }
    return $pid;
}

# --- files and breakpoints ---

# File names are bytes to perl and text (UTF-8) on the channel.
sub tv_path {
    my ($p) = @_;
    my $copy = $p;
    return utf8::decode($copy) ? $copy : $p;
}

sub tv_bytes {
    my ($t) = @_;
    my $copy = "$t";
    utf8::encode($copy);
    return $copy;
}

sub tv_abs {
    my ($file) = @_;
    return $tv{absof}{$file} //= do {
        my $p = $file =~ m{^/} ? $file : "$tv{cwd}/$file";
        ( -e $p ? Cwd::abs_path($p) : undef ) // $p;
    };
}

# The breakpoints of the loaded file perl calls $file placed on lines perl can stop at, with
# perl's flag set on those lines. `final`: the file is compiled completely, so a breakpoint
# with no line to stop at after it is invalid rather than waiting for more code.
sub tv_arm_file {
    my ( $file, $final ) = @_;
    my $ids = $tv{byfile}{ tv_abs($file) } or return;
    no strict 'refs';
    no warnings 'numeric';
    my $lines  = \@{"main::_<$file"};
    my $dbline = \%{"main::_<$file"};
    my $old    = $tv{armed}{$file} || {};
    my %new;
    for my $id ( sort { $a <=> $b } keys %$ids ) {
        my $bp = $tv{bps}{$id};
        next if $bp->{state} eq 'invalid' && $bp->{reason} eq 'condition';
        if ( $bp->{state} eq 'set' ) {
            # Placed once: code that has run and been freed (a BEGIN block) keeps its line.
            my $line = $bp->{actual};
            push @{ $new{$line} }, $id if $bp->{enabled} && ( $lines->[$line] // 0 ) != 0;
            next;
        }
        my $line = $bp->{line};
        $line++ while $line <= $#$lines && !( ( $lines->[$line] // 0 ) != 0 );
        if ( $line > $#$lines ) {
            next if !$final;
            if ( $bp->{state} ne 'invalid' ) {
                $bp->{state}  = 'invalid';
                $bp->{reason} = 'nobreak';
                tv_send( { ev => 'bp', id => $id + 0, state => 'invalid', reason => 'nobreak' } );
            }
            next;
        }
        push @{ $new{$line} }, $id if $bp->{enabled};
        $bp->{state}  = 'set';
        $bp->{actual} = $line;
        tv_send( { ev => 'bp', id => $id + 0, state => 'set', line => $line } );
    }
    $dbline->{$_} = 0 for grep { !$new{$_} } keys %$old;
    $dbline->{$_} = 1 for keys %new;
    $tv{armed}{$file} = \%new;
}

sub tv_loaded_files {
    no strict 'refs';
    return map { substr( $_, 2 ) } grep { /^_</ && $_ !~ /^_<\(eval/ } keys %main::;
}

# perl calls this after compiling a file it loads, before running it (with the file's glob), and
# after compiling a BEGIN block, before running it, when %DB::postponed says it exists (with the
# block's name; %DB::sub then holds "file:first-last"). The second is how a BEGIN block, or a
# `use` in it, of a file loaded by a `require` at run time is stopped in: perl is no longer
# tracing every statement then, and the file's own call comes only after the whole file.
sub postponed {
    my ($what) = @_;
    return if !$tv{sock};
    if ( ref \$what eq 'GLOB' ) {
        my $name = *$what{NAME};
        tv_arm_file( substr( $name, 2 ), 1 ) if $name =~ /^_</;
        return;
    }
    my $where = $DB::sub{$what} // return;
    my ($file) = $where =~ /\A(.*):\d+-\d+\z/s or return;
    tv_arm_file( $file, 0 ) if $tv{byfile}{ tv_abs($file) };
}

# %DB::postponed asked by perl, after each named sub it compiles, whether DB::postponed wants to
# hear of it: yes for BEGIN blocks while there are breakpoints.
# NOTE: perl asks only when the hash holds a key of its own (HvTOTALKEYS), hence the one stored
# before the tie.
package Devel::TarvolenDB::Postponed {    ## no critic (Modules::ProhibitMultiplePackages)
    sub TIEHASH { my ($class) = @_; my $x = 0; return bless \$x, $class }

    sub EXISTS {
        my ( undef, $name ) = @_;
        return $DB::tv{sock} && %{ $DB::tv{byfile} } && $name =~ /::BEGIN\z/ ? 1 : '';
    }
    sub FETCH    { return }
    sub STORE    { }
    sub DELETE   { }
    sub CLEAR    { }
    sub FIRSTKEY { return }
    sub NEXTKEY  { return }
}

sub tv_set_breakpoint {
    my ($msg) = @_;
    my $id = $msg->{id} + 0;
    tv_clear_breakpoint($id) if $tv{bps}{$id};
    my $cond = defined $msg->{condition} && $msg->{condition} =~ /\S/ ? $msg->{condition} : undef;
    my $bp   = {
        file    => tv_bytes( $msg->{file} ),
        line    => $msg->{line} + 0,
        cond    => $cond,
        enabled => $msg->{enabled} ? 1 : 0,
        state   => 'pending',
        reason  => '',
    };
    $tv{bps}{$id} = $bp;
    $tv{byfile}{ $bp->{file} }{$id} = 1;
    if ( defined $cond ) {
        local $@;
        # Compiled once to find syntax errors; evaluated in the script's frame at each hit.
        if ( !eval "no strict; no warnings; return 1;\n#line 1 \"TVCODE\"\n$cond;\n1" ) {
            my $err = $@;
            $err =~ s/\s+\z//;
            $bp->{state}  = 'invalid';
            $bp->{reason} = 'condition';
            tv_send( { ev => 'bp', id => $id, state => 'invalid', reason => 'condition', detail => tv_message($err) } );
            return;
        }
    }
    my $found = 0;
    for my $file ( tv_loaded_files() ) {
        next if tv_abs($file) ne $bp->{file};
        $found = 1;
        tv_arm_file( $file, $tv{running} );
    }
    tv_send( { ev => 'bp', id => $id, state => 'pending' } ) if !$found;
}

sub tv_clear_breakpoint {
    my ($id) = @_;
    my $bp = delete $tv{bps}{$id} or return;
    delete $tv{byfile}{ $bp->{file} }{$id};
    for my $file ( keys %{ $tv{armed} } ) {
        no strict 'refs';
        my $armed = $tv{armed}{$file};
        for my $line ( keys %$armed ) {
            @{ $armed->{$line} } = grep { $_ != $id } @{ $armed->{$line} };
            next if @{ $armed->{$line} };
            delete $armed->{$line};
            ${"main::_<$file"}{$line} = 0;
        }
    }
}

# --- stopping ---

# How many frames lie above the caller of this function's caller's DB entry point, counted as
# caller() counts them from the function that calls this one.
sub tv_base {
    my $i = 1;
    while ( my @c = caller($i) ) {
        return $i - 1 if $c[3] eq 'DB::DB' || $c[3] eq 'DB::tv_die_hook';
        $i++;
    }
    return 0;
}

sub tv_depth {
    my $d = 1;
    $d++ while caller($d);
    return $d;
}

sub DB {
    return if !$tv{sock};
    if ( $tv{pid} != $$ ) {    # a child forked without our fork (open "-|" and the like)
        $tv{pid} = $$;
        tv_detach();
        return;
    }
    my ( $pkg, $file, $line ) = caller;
    my $entry = 0;
    if ( !$tv{running} && ( ${^GLOBAL_PHASE} eq 'RUN' ) ) {
        $tv{running} = 1;
        $trace = 0;
        tv_send( { ev => 'running' } );    # compiled: the program proper begins
        tv_arm_file( $_, 1 ) for tv_loaded_files();
        $entry = $tv{entry};
    }
    elsif ( !$tv{running} && %{ $tv{byfile} } ) {
        tv_arm_file( $file, 0 ) if $tv{byfile}{ tv_abs($file) };
    }
    my $reason;
    my $hitid;
    if ( my $ids = $tv{armed}{$file} && $tv{armed}{$file}{$line} ) {
        for my $id (@$ids) {
            my $bp = $tv{bps}{$id} or next;
            next if !$bp->{enabled};
            if ( defined $bp->{cond} ) {
                my ( $ok, $err ) = tv_condition( $bp->{cond} );
                if ( defined $err ) {
                    tv_send( { ev => 'bp', id => $id + 0, state => 'invalid', reason => 'condition', detail => tv_message($err) } );
                    next;
                }
                next if !$ok;
            }
            ( $reason, $hitid ) = ( 'breakpoint', $id );
            last;
        }
    }
    if ( !$reason ) {
        my $mode = $tv{mode};
        if ( $entry || $mode eq 'into' ) { $reason = $entry ? 'entry' : 'step' }
        elsif ( $mode eq 'over' ) { $reason = 'step' if tv_depth() <= $tv{depth} }
        elsif ( $mode eq 'out' )  { $reason = 'step' if tv_depth() < $tv{depth} }
        elsif ( $mode eq 'runto' ) {
            $reason = 'step' if $line == $tv{toline} && tv_abs($file) eq $tv{tofile};
        }
    }
    if ( !$reason ) {
        $single = $tv{mode} eq 'run' ? 0 : 1;
        return;
    }
    tv_stop( $reason, $hitid, undef );
}

# The condition evaluated where the script stands: (true?, error or undef).
sub tv_condition {
    my ($cond) = @_;
    my ( $at, $errno ) = ( $@, $! + 0 );
    my $pkg = ( caller( tv_base() ) )[0] // 'main';
    my $ok  = eval "package $pkg; no strict; no warnings;\n#line 1 \"TVCODE\"\n$cond\n";
    my $err = $@;
    ( $@, $! ) = ( $at, $errno );
    if ( $err ne '' ) {
        $err =~ s/\s+\z//;
        return ( 0, $err );
    }
    return ( $ok ? 1 : 0, undef );
}

sub tv_die_hook {
    return if !defined $^S || $^S || !$tv{sock} || !$tv{ondie};
    return if $tv{pid} != $$;
    local ( $single, $trace ) = ( 0, 0 );
    tv_stop( 'die', undef, $_[0] );
}

# Tells the editor where the script stands and answers its questions until it lets the script go.
sub tv_stop {
    my ( $reason, $hitid, $error ) = @_;
    my %saved = ( at => $@, errno => $! + 0, errstr => "$!", under => \$_ );
    $saved{at} = $error if defined $error;    # what $@ holds once the die goes on
    local ( $,, $\, $/, $" ) = ( undef, undef, "\n", ' ' );
    local $tv{saved} = \%saved;
    $tv{handles} = [];
    my $base = tv_base();
    my @stack;
    for ( my $k = 0 ; ; $k++ ) {
        my @here = caller( $base + $k ) or last;
        my @up   = caller( $base + $k + 1 );
        push @stack, { sub => tv_frame_name(@up), file => tv_path( tv_abs( $here[1] ) ), line => $here[2] + 0 };
    }
    my %ev = ( ev => 'stopped', reason => $reason, stack => \@stack );
    $ev{bp}    = $hitid + 0 if defined $hitid;
    $ev{error} = tv_text($error) if defined $error;
    tv_send( \%ev );
    my $resume;
    while ( my $msg = tv_read() ) {
        $resume = tv_command( $msg, 1 );
        last if $resume;
    }
    $tv{handles} = [];
    ( $@, $! ) = ( $saved{at}, $saved{errno} );
    if ( !$tv{sock} ) { $single = 0; return }
    my $mode = $tv{mode};
    $single = $mode eq 'run' ? 0 : 1;
    # Frames counted from the script's statement: the depth DB::DB will see at the next stop.
    my $d = tv_depth() - tv_base();
    $tv{depth} = $d;
}

# What a frame is called on the stack, from caller()'s list for it: the sub, or for perl's
# "(eval)" what it is (a required file, a string eval, an eval block or the call of a BEGIN
# block), as perl's own debugger names them.
sub tv_frame_name {
    my @c = @_;
    return '' if !@c;
    return tv_path( $c[3] ) if $c[3] ne '(eval)';
    return 'require ' . tv_path( $c[6] // '' ) if $c[7];
    if ( defined $c[6] ) {
        ( my $text = tv_text( $c[6] ) ) =~ s/\s+/ /g;
        $text = substr( $text, 0, 30 ) . '…' if length $text > 30;
        return "eval '$text'";
    }
    return 'eval {...}';
}

# One command; true when it lets the script go on.
sub tv_command {
    my ( $msg, $stopped ) = @_;
    my $cmd = $msg->{cmd};
    if    ( $cmd eq 'options' ) {
        $tv{entry}    = $msg->{stop_on_entry} ? 1 : 0 if exists $msg->{stop_on_entry};
        $tv{ondie}    = $msg->{stop_on_die}   ? 1 : 0 if exists $msg->{stop_on_die};
        $tv{encoding} = $msg->{encoding} if $msg->{encoding};
        return 0;
    }
    elsif ( $cmd eq 'break' ) { tv_set_breakpoint($msg); return 0 }
    elsif ( $cmd eq 'clear' ) { tv_clear_breakpoint( $msg->{id} + 0 ); return 0 }
    elsif ( $cmd eq 'go' ) { return 0 }
    return tv_reply( $msg, { error => 'notstopped' } ) if !$stopped;
    if ( $cmd eq 'continue' ) { $tv{mode} = 'run';  return 1 }
    if ( $cmd eq 'step_into' ) { $tv{mode} = 'into'; return 1 }
    if ( $cmd eq 'step_over' ) { $tv{mode} = 'over'; return 1 }
    if ( $cmd eq 'step_out' ) { $tv{mode} = 'out'; return 1 }
    if ( $cmd eq 'run_to' ) {
        @tv{qw(mode tofile toline)} = ( 'runto', tv_bytes( $msg->{file} ), $msg->{line} + 0 );
        return 1;
    }
    if ( $cmd eq 'vars' ) { return tv_reply( $msg, tv_variables( $msg->{frame} // 0 ) ) }
    if ( $cmd eq 'expand' ) {
        return tv_reply( $msg, tv_expand( $msg->{handle} // -1, $msg->{offset} // 0 ) );
    }
    if ( $cmd eq 'eval' ) { return tv_reply( $msg, tv_evaluate( $msg->{frame} // 0, $msg->{expr} // '' ) ) }
    return tv_reply( $msg, { error => 'unknown', detail => $cmd } );
}

sub tv_reply {
    my ( $msg, $body ) = @_;
    tv_send( { ev => 'reply', seq => $msg->{seq} // 0, %$body } );
    return 0;
}

# --- values ---

my $kPage = 100;

# Text as the script sees it: character strings as they are, byte strings decoded from the
# script's encoding (then the other one) where they are valid, raw bytes escaped.
# perl's message about our own eval without its place (always line 1 of the expression).
sub tv_message {
    my ($err) = @_;
    $err =~ s/,? (?:at|near) TVCODE line \d+(?:, at EOF)?\.?//g;
    $err =~ s/\s+\z//;
    return tv_text($err);
}

sub tv_text {
    my ($s) = @_;
    return "$s" if utf8::is_utf8($s) || $s !~ /[\x80-\xff]/;
    my @order = $tv{encoding} =~ /gbk|gb18030|gb2312/i ? ( 'gbk', 'utf-8' ) : ( 'utf-8', 'gbk' );
    for my $enc (@order) {
        my $copy = $s;
        my $text = eval { Encode::decode( $enc eq 'gbk' ? 'cp936' : 'UTF-8', $copy, Encode::FB_CROAK() ) };
        return $text if defined $text;
    }
    ( my $esc = $s ) =~ s/([\x80-\xff])/sprintf('\\x%02X', ord $1)/ge;
    return $esc;
}

sub tv_quote {
    my ($s) = @_;
    my $t = tv_text($s);
    my $more = '';
    if ( length $t > 2000 ) {
        $more = sprintf '…（共 %d 字符）', length $t;
        $t    = substr( $t, 0, 2000 );
    }
    $t =~ s/(["\\\$\@])/\\$1/g;
    $t =~ s/\n/\\n/g;
    $t =~ s/\t/\\t/g;
    $t =~ s/\r/\\r/g;
    $t =~ s/([\x00-\x1f\x7f])/sprintf('\\x%02X', ord $1)/ge;
    return "\"$t\"$more";
}

sub tv_handle {
    my ($ref) = @_;
    push @{ $tv{handles} }, $ref;
    return $#{ $tv{handles} };
}

# One value shown: {name, value, type, class?, handle?, count?}; never calls the script's code
# (no tie FETCH, no overloaded operator).
sub tv_node {
    my ( $name, $ref ) = @_;
    my %n = ( name => tv_text($name) );
    my $kind = Scalar::Util::reftype($ref) // '';
    if ( $kind eq 'ARRAY' ) {
        if ( my $t = tied @$ref ) {
            return { %n, type => 'error', value => tv_tied($t) };
        }
        my $c = scalar @$ref;
        return { %n, type => 'array', value => "($c 项)", count => $c + 0, ( $c ? ( handle => tv_handle($ref) ) : () ) };
    }
    if ( $kind eq 'HASH' ) {
        if ( my $t = tied %$ref ) {
            return { %n, type => 'error', value => tv_tied($t) };
        }
        my $c = scalar(%$ref);
        return { %n, type => 'hash', value => "($c 项)", count => $c + 0, ( $c ? ( handle => tv_handle($ref) ) : () ) };
    }
    if ( $kind eq 'CODE' ) { return { %n, type => 'code', value => 'CODE' } }
    if ( $kind eq 'GLOB' ) { return { %n, type => 'glob', value => 'GLOB' } }
    # A scalar.
    if ( my $t = tied $$ref ) { return { %n, type => 'error', value => tv_tied($t) } }
    my $v = $$ref;
    return { %n, type => 'undef', value => 'undef' } if !defined $v;
    if ( ref $v ) {
        my $class = Scalar::Util::blessed($v);
        my $rt    = Scalar::Util::reftype($v);
        my $addr  = sprintf '0x%x', Scalar::Util::refaddr($v);
        my %node  = ( %n, type => 'ref', class => $class );
        delete $node{class} if !defined $class;
        if ( $rt eq 'ARRAY' ) {
            return { %node, value => tv_tied( tied @$v ) } if tied @$v;
            my $c = @$v;
            return { %node, value => ( defined $class ? "$class=" : '' ) . "ARRAY($c 项)", count => $c + 0, ( $c ? ( handle => tv_handle($v) ) : () ) };
        }
        if ( $rt eq 'HASH' ) {
            return { %node, value => tv_tied( tied %$v ) } if tied %$v;
            my $c = scalar(%$v);
            return { %node, value => ( defined $class ? "$class=" : '' ) . "HASH($c 项)", count => $c + 0, ( $c ? ( handle => tv_handle($v) ) : () ) };
        }
        if ( $rt eq 'SCALAR' || $rt eq 'REF' || $rt eq 'LVALUE' || $rt eq 'VSTRING' ) {
            return { %node, value => ( defined $class ? "$class=" : '' ) . "$rt($addr)", count => 1, handle => tv_handle($v) };
        }
        if ( defined $class && $class eq 'Regexp' ) {
            my ( $pat, $mods ) = re::regexp_pattern($v);
            return { %node, value => 'qr/' . tv_text($pat) . "/$mods" };
        }
        return { %node, value => ( defined $class ? "$class=" : '' ) . "$rt($addr)" };
    }
    my $flags = B::svref_2object($ref)->FLAGS;
    if ( !( $flags & B::SVf_POK() ) && ( $flags & ( B::SVf_IOK() | B::SVf_NOK() ) ) ) {
        return { %n, type => 'number', value => "$v" };
    }
    return { %n, type => 'string', value => tv_quote($v) };
}

sub tv_tied {
    my ($obj) = @_;
    my $class = Scalar::Util::blessed($obj) // ref $obj;
    return "无法显示：变量已绑定（tie）到 $class，读取它会执行脚本的代码";
}

sub tv_variables {
    my ($frame) = @_;
    my $base = tv_base();
    my @c = caller( $base + $frame ) or return { error => 'noframe' };
    my @vars;
    my %seen;
    if ($have_padwalker) {
        my $level = $base + $frame + 1;
        my $my  = eval { PadWalker::peek_my($level) }  || {};
        my $our = eval { PadWalker::peek_our($level) } || {};
        for my $name ( sort keys %$my ) {
            push @vars, tv_node( $name, $my->{$name} );
            $seen{$name} = 1;
        }
        for my $name ( sort keys %$our ) {
            next if $seen{$name}++;
            push @vars, tv_node( $name, $our->{$name} );
        }
    }
    {
        package DB;
        my @up = caller( $base + $frame + 1 );
        if ( @up && $up[4] ) { push @vars, tv_node( '@_', [@DB::args] ) }
    }
    my $saved = $tv{saved};
    push @vars, tv_node( '$_', $saved->{under} );
    push @vars, tv_node( '$@',  \$saved->{at} );
    push @vars, { name => '$!', type => 'string', value => tv_quote( $saved->{errstr} ) . ( $saved->{errno} ? " ($saved->{errno})" : '' ) };
    push @vars, tv_node( '$0',    \$0 );
    push @vars, tv_node( '@ARGV', \@ARGV );
    push @vars, tv_node( '%ENV',  \%ENV );
    return { vars => \@vars, padwalker => $have_padwalker };
}

sub tv_expand {
    my ( $h, $offset ) = @_;
    my $ref = $tv{handles}[$h];
    return { error => 'nohandle' } if !defined $ref || $h < 0;
    my $kind = Scalar::Util::reftype($ref);
    my @kids;
    my $total;
    if ( $kind eq 'ARRAY' ) {
        $total = @$ref;
        my $end = $offset + $kPage - 1;
        $end = $total - 1 if $end > $total - 1;
        push @kids, tv_node( "[$_]", \$ref->[$_] ) for $offset .. $end;
    }
    elsif ( $kind eq 'HASH' ) {
        $total = scalar(%$ref);
        my @keys;
        if ( $total <= 20000 ) {
            @keys = ( sort keys %$ref )[ $offset .. ( $offset + $kPage - 1 < $total - 1 ? $offset + $kPage - 1 : $total - 1 ) ];
        }
        else {
            # Big hashes are shown in perl's own order: sorting all keys would take too long.
            keys %$ref;
            my $i = 0;
            while ( defined( my $k = each %$ref ) ) {
                push @keys, $k if $i >= $offset;
                last if ++$i >= $offset + $kPage;
            }
            keys %$ref;
        }
        push @kids, tv_node( "{$_}", \$ref->{$_} ) for grep { defined } @keys;
    }
    else {
        $total = 1;
        push @kids, tv_node( '$$', $ref );
    }
    my $more = $total - $offset - @kids;
    return { children => \@kids, more => ( $more > 0 ? $more : 0 ), offset => $offset + 0 };
}

# An expression evaluated where the selected frame stands, its lexicals visible; it may assign.
sub tv_evaluate {
    my ( $frame, $expr ) = @_;
    my $base = tv_base();
    my @c = caller( $base + $frame ) or return { error => 'noframe' };
    my $pkg   = $c[0] // 'main';
    my $alias = '';
    if ( $frame > 0 ) {
        return { error => 'nopadwalker' } if !$have_padwalker;
        # Another frame's lexicals, aliased by name so that assignments reach them.
        local $tv{pad} = PadWalker::peek_my( $base + $frame + 1 );
        $alias = join '', map {
            ( my $q = $_ ) =~ s/'/\\'/g;
            "\\my $_ = \$DB::tv{pad}{'$q'};"
        } grep { /^[\$\@%]\w+\z/ } keys %{ $tv{pad} };
        $alias = "use feature 'refaliasing'; no warnings 'experimental::refaliasing'; $alias";
        return tv_run_eval( $pkg, $alias, $expr );
    }
    return tv_run_eval( $pkg, $alias, $expr );
}

sub tv_run_eval {
    my ( $pkg, $alias, $expr ) = @_;
    my $saved = $tv{saved};
    $@ = $saved->{at};
    $! = $saved->{errno};
    my @r   = eval "package $pkg; no strict; $alias\n#line 1 \"TVCODE\"\n$expr\n";
    my $err = $@;
    if ( $err ne '' ) {
        $err =~ s/\s+\z//;
        return { error => 'eval', detail => tv_message($err) };
    }
    return { value => tv_node( '', \$r[0] ) } if @r == 1;
    return { value => tv_node( '', \[@r] ), list => scalar(@r) };
}

1;
