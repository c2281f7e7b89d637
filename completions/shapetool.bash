# Bash completion for shapetool: subcommands, the actions of palette and headers,
# each subcommand's options, the values of --format, and file names (shape files
# for .shp arguments and pack --base, pictures and index files for pack, folders
# for unpack -o).
# Works on its own; it needs none of the bash-completion package's helpers.
#
# Installed as share/bash-completion/completions/shapetool; to try it without
# installing: source completions/shapetool.bash

# Sets COMPREPLY to the names starting with $1 that are folders or end in one of
# the extensions in $2 (a list such as "png bmp idx", in any case; empty for every
# file).
_shapetool_files() {
    local cur=$1 exts=" $2 " name ext
    local -a names
    COMPREPLY=()
    mapfile -t names < <(compgen -f -- "$cur")
    for name in "${names[@]}"; do
        if [[ -d $name || $exts == "  " ]]; then
            COMPREPLY+=("$name")
            continue
        fi
        [[ $name == *.* ]] || continue
        ext=${name##*.}
        [[ $exts == *" ${ext,,} "* ]] && COMPREPLY+=("$name")
    done
    compopt -o filenames 2>/dev/null
}

# Sets COMPREPLY to the folders starting with $1.
_shapetool_dirs() {
    mapfile -t COMPREPLY < <(compgen -d -- "$1")
    compopt -o filenames 2>/dev/null
}

# Sets COMPREPLY to the words of the list $2 that start with $1.
_shapetool_words() {
    mapfile -t COMPREPLY < <(compgen -W "$2" -- "$1")
}

_shapetool() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local cword=$COMP_CWORD
    COMPREPLY=()

    # "--name=value": bash may split it at "=" into "--name" "=" "value".
    local option=""
    if [[ $cur == "=" && $prev == -* ]]; then
        option=$prev cur=""
    elif [[ $prev == "=" && $cword -ge 2 && ${COMP_WORDS[cword - 2]} == -* ]]; then
        option=${COMP_WORDS[cword - 2]}
    elif [[ $cur == --*=* ]]; then
        option=${cur%%=*} cur=${cur#*=}
    elif [[ $prev == -* ]]; then
        option=$prev
    fi

    # The subcommand, and for palette and headers the action after it.
    local sub="" action="" first=0 i word
    for ((i = 1; i < cword; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == -* ]]; then
            # Options may come before the action: step over their values.
            if [[ ${COMP_WORDS[i + 1]} == "=" ]]; then
                ((i += 2))
            elif [[ -n $sub && " -o --format --palette --icon --base " == *" $word "* ]]; then
                ((i++))
            fi
            continue
        fi
        if [[ -z $sub ]]; then
            sub=$word first=$((i + 1))
            [[ $sub == palette || $sub == headers ]] || break
        else
            action=$word first=$((i + 1))
            break
        fi
    done

    if [[ -z $sub ]]; then
        if [[ $cur == -* ]]; then
            _shapetool_words "$cur" "--help --version"
        else
            _shapetool_words "$cur" "info unpack pack sheet palette headers diff"
        fi
        return 0
    fi
    if [[ $sub == palette && -z $action ]]; then
        _shapetool_words "$cur" "export show"
        return 0
    fi
    if [[ $sub == headers && -z $action ]]; then
        _shapetool_words "$cur" "copy"
        return 0
    fi

    # The options of the subcommand, and those of them that take a value.
    local options valued
    case $sub/$action in
        info/) options="--json" valued="" ;;
        unpack/) options="-o --prefix --format --palette --force" valued="-o --prefix --format --palette" ;;
        pack/) options="--base --palette --strict --keep-going --force --threads" valued="--base --palette --threads" ;;
        sheet/) options="-o --columns --scale --palette" valued="-o --columns --scale --palette" ;;
        palette/export) options="-o --format --palette" valued="-o --format --palette" ;;
        palette/show) options="--palette" valued="--palette" ;;
        headers/copy) options="--icon --yes --dry-run --unsafe" valued="--icon" ;;
        diff/) options="--json" valued="" ;;
        *) return 0 ;;
    esac

    # The value of an option.
    if [[ -n $option && " $valued " == *" $option "* ]]; then
        case $sub/$option in
            unpack/--format) _shapetool_words "$cur" "png bmp" ;;
            palette/--format) _shapetool_words "$cur" "jasc gpl act png" ;;
            unpack/-o) _shapetool_dirs "$cur" ;;
            sheet/-o) _shapetool_files "$cur" "png" ;;
            pack/--base) _shapetool_files "$cur" "shp" ;;
            palette/-o | */--palette) _shapetool_files "$cur" "" ;;
        esac
        return 0
    fi

    if [[ $cur == -* ]]; then
        _shapetool_words "$cur" "$options --help"
        return 0
    fi

    # Which argument this is, leaving out options and their values; "--" ends the
    # options.
    local n=0 ended=0
    for ((i = first; i < cword; i++)); do
        word=${COMP_WORDS[i]}
        if ((!ended)); then
            if [[ $word == -- ]]; then
                ended=1
                continue
            fi
            if [[ $word == -* ]]; then
                if [[ ${COMP_WORDS[i + 1]} == "=" ]]; then
                    ((i += 2))  # --name = value
                elif [[ $word != *=* && " $valued " == *" $word "* ]]; then
                    ((i++))  # --name value
                fi
                continue
            fi
        fi
        ((n++))
    done

    case $sub in
        info | unpack | sheet) ((n == 0)) && _shapetool_files "$cur" "shp" ;;
        pack) if ((n == 0)); then _shapetool_files "$cur" "shp"; else _shapetool_files "$cur" "png bmp idx"; fi ;;
        headers | diff) ((n < 2)) && _shapetool_files "$cur" "shp" ;;
    esac
    return 0
}

complete -F _shapetool shapetool
