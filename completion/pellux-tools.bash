# bash completion for pellux-linkaudit, pellux-inventory and pellux-citations.
# The same file is installed under each program's name, so that bash-completion's on-demand
# loading finds it whichever program is completed first; sourcing it registers all three.
# Only bash builtins are used, so it also works without the bash-completion package.

# Sets COMPREPLY to the names under the current word: directories only when $1 is "dirs",
# otherwise files and directories.
_pellux_complete_paths()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local IFS=$'\n'
    compopt -o filenames 2>/dev/null
    if [[ $1 == dirs ]]; then
        COMPREPLY=($(compgen -d -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}

# Sets COMPREPLY to the options in $1 (a space-separated list) that begin with the current word.
_pellux_complete_options()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=($(compgen -W "$1" -- "$cur"))
}

# Sets COMPREPLY to the values in $2 that begin with the current word and returns 0 when the
# word is the value of the long option $1 (after "$1" or "$1=", which bash splits at "=").
# Values listed with commas (--check) are completed after the last comma.
_pellux_complete_value()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev= before=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    ((COMP_CWORD > 1)) && before=${COMP_WORDS[COMP_CWORD - 2]}
    [[ $cur == = ]] && { before=$prev; prev=$cur; cur=; }
    if [[ $prev == "$1" || ($prev == = && $before == "$1") ]]; then
        local head=
        [[ $cur == *,* ]] && head=${cur%,*},
        COMPREPLY=($(compgen -P "$head" -W "$2" -- "${cur##*,}"))
        return 0
    fi
    return 1
}

# The same for the formats of --format.
_pellux_complete_format()
{
    _pellux_complete_value --format "$1"
}

_pellux_linkaudit()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    _pellux_complete_format 'text gnu github json sarif dot html' && return
    _pellux_complete_value --check 'references graphics internal fragments applicability comments all' && return
    _pellux_complete_value --graphics-path '' && { _pellux_complete_paths dirs; return; }
    case $prev in
        -d) _pellux_complete_paths dirs; return ;;
        -s | -t | -m | --cited-by | --closure | --exclude-from | --baseline | --write-baseline | --targets-from)
            _pellux_complete_paths files; return ;;
        -j | --exclude) return ;;
    esac
    if [[ $cur == -* ]]; then
        _pellux_complete_options '-c -d -e -F -f -j -L -l -m -n -q -R -s -t -u -v -h --help --jobs= --keep-format --dry-run --repin= --recover --version
            --format= --no-progress --strict --summary --exclude= --exclude-from=
            --baseline= --write-baseline= --targets-from= --cited-by --chains --closure --graph --orphans --check= --graphics-path='
    else
        _pellux_complete_paths files
    fi
}

# The object lister and the reference lister: options after "-", otherwise file names; nothing
# after -j, formats after --format=, folders after the reference lister's --search= and
# --search-recursive=.
_pellux_lister()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    [[ $prev == -j || $prev == --max-objects ]] && return
    _pellux_complete_format 'text json' && return
    if [[ $1 == *--search=* ]]; then
        _pellux_complete_value --search '' && { _pellux_complete_paths dirs; return; }
        _pellux_complete_value --search-recursive '' && { _pellux_complete_paths dirs; return; }
    fi
    if [[ $cur == -* ]]; then
        _pellux_complete_options "$1"
    else
        _pellux_complete_paths files
    fi
}

_pellux_inventory()
{
    _pellux_lister '-l -I -f -c -n -L -t -T -i -r -o -a -A -H -j -w -R -p -D -P -C -M -h --help --jobs= --version
            --format= --no-progress --strict --max-objects='
}

_pellux_citations()
{
    _pellux_lister '-a -c -f -j -l -N -q -h --help --jobs= --version --format= --no-progress --strict
            --search= --search-recursive='
}

complete -F _pellux_linkaudit pellux-linkaudit
complete -F _pellux_inventory pellux-inventory
complete -F _pellux_citations pellux-citations
